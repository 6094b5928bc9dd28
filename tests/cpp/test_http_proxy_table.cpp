#include <gtest/gtest.h>

#include <map>

#include "http/ProxyTable.h"

using qiv::http::ProxyTable;
using qiv::http::ProxyUrl;
using qiv::http::SystemProxySettings;

namespace {

ProxyTable::Environment fake(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

std::string address(const std::optional<ProxyUrl>& p) { return p ? p->address() : "none"; }

struct TableCase {
    const char* name;
    std::map<std::string, std::string> vars;
    bool with_system;
    const char* http;
    const char* https;
};

class ProxyTableCase : public ::testing::TestWithParam<TableCase> {};

const SystemProxySettings::Dictionary kSystem = {
    {SystemProxySettings::kHttpsEnable, 1LL},
    {SystemProxySettings::kHttpsProxy, std::string("sys.test")},
    {SystemProxySettings::kHttpsPort, 8443LL},
    {SystemProxySettings::kHttpEnable, 1LL},
    {SystemProxySettings::kHttpProxy, std::string("sys.test")},
};

TEST_P(ProxyTableCase, Precedence) {
    const TableCase& c = GetParam();
    const auto table = ProxyTable::build(fake(c.vars), c.with_system ? std::optional(kSystem) : std::nullopt);
    EXPECT_EQ(address(table.http), c.http);
    EXPECT_EQ(address(table.https), c.https);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProxyTableCase,
    ::testing::Values(
        TableCase{"nothing", {}, false, "none", "none"},
        TableCase{"scheme_vars", {{"HTTP_PROXY", "h.test:1"}, {"HTTPS_PROXY", "s.test:2"}}, false,
                  "http://h.test:1", "http://s.test:2"},
        TableCase{"upper_before_lower", {{"HTTPS_PROXY", "u.test:1"}, {"https_proxy", "l.test:2"}}, false, "none",
                  "http://u.test:1"},
        TableCase{"lower_when_upper_unusable", {{"HTTPS_PROXY", "  "}, {"https_proxy", "l.test:2"}}, false, "none",
                  "http://l.test:2"},
        TableCase{"lower_when_upper_bad_scheme", {{"HTTPS_PROXY", "socks5://u.test:1"}, {"https_proxy", "l.test:2"}},
                  false, "none", "http://l.test:2"},
        TableCase{"request_method_hides_http", {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "h.test:1"}, {"http_proxy", "h2.test:1"}},
                  false, "none", "none"},
        TableCase{"request_method_keeps_https", {{"REQUEST_METHOD", ""}, {"HTTPS_PROXY", "s.test:2"}}, false, "none",
                  "http://s.test:2"},
        TableCase{"all_over_scheme", {{"HTTPS_PROXY", "s.test:2"}, {"ALL_PROXY", "a.test:3"}}, false, "http://a.test:3",
                  "http://a.test:3"},
        TableCase{"lower_all_over_scheme", {{"HTTPS_PROXY", "s.test:2"}, {"all_proxy", "https://a.test"}}, false,
                  "https://a.test:443", "https://a.test:443"},
        TableCase{"upper_all_first", {{"ALL_PROXY", "A.test:3"}, {"all_proxy", "b.test:4"}}, false, "http://a.test:3",
                  "http://a.test:3"},
        TableCase{"unusable_all_keeps_scheme", {{"HTTPS_PROXY", "s.test:2"}, {"ALL_PROXY", "ftp://a.test"}}, false, "none",
                  "http://s.test:2"},
        TableCase{"system_when_no_variable", {}, true, "http://sys.test:80", "http://sys.test:8443"},
        TableCase{"system_not_when_http_variable", {{"HTTP_PROXY", "h.test:1"}}, true, "http://h.test:1", "none"},
        TableCase{"system_when_variables_unusable", {{"HTTP_PROXY", "gopher://x"}}, true, "http://sys.test:80",
                  "http://sys.test:8443"},
        TableCase{"not_text_is_unset", {{"HTTPS_PROXY", "s\xff.test:2"}}, false, "none", "none"}),
    [](const ::testing::TestParamInfo<TableCase>& param_info) { return std::string(param_info.param.name); });

struct UrlCase {
    const char* value;
    const char* address;  // nullptr: not usable
};

class ProxyUrlCase : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ProxyUrlCase, Usable) {
    const auto proxy = ProxyUrl::parse(GetParam().value);
    if (!GetParam().address) {
        EXPECT_FALSE(proxy.has_value()) << proxy->address();
    } else {
        ASSERT_TRUE(proxy.has_value());
        EXPECT_EQ(proxy->address(), GetParam().address);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ProxyUrlCase,
    ::testing::Values(UrlCase{"", nullptr}, UrlCase{" \t ", nullptr}, UrlCase{"http://p.test:3128", "http://p.test:3128"},
                      UrlCase{"  p.test:3128\n", "http://p.test:3128"}, UrlCase{"p.test", "http://p.test:80"},
                      UrlCase{"10.0.0.1:8080", "http://10.0.0.1:8080"}, UrlCase{"https://p.test", "https://p.test:443"},
                      // hosts as the URL Standard serialises them
                      UrlCase{"http://a%2541b:3128", nullptr}, UrlCase{"http://a%41b:3128", "http://aab:3128"},
                      UrlCase{"http://%333333333:3128", "http://1.252.160.85:3128"},
                      UrlCase{"http://P.Test.:3128", "http://p.test.:3128"},
                      UrlCase{"http://b\xc3\xbc" "cher.test", "http://xn--bcher-kva.test:80"},
                      // a scheme without slashes is still a URL with a host
                      UrlCase{"http:p.test:3128", "http://p.test:3128"}, UrlCase{"https:/p.test", "https://p.test:443"},
                      // no host: read again as a host and port
                      UrlCase{"localhost:3128", "http://localhost:3128"}, UrlCase{"mailto:x", nullptr},
                      UrlCase{"socks5://p.test:1080", nullptr}, UrlCase{"ftp://p.test", nullptr},
                      UrlCase{"http://", nullptr}, UrlCase{"http://[::1]:3128", "http://[::1]:3128"}));

TEST(ProxyUrl, CredentialsArePercentDecoded) {
    const auto proxy = ProxyUrl::parse("http://us%40er:p%3Ass%20w@p.test:3128");
    ASSERT_TRUE(proxy.has_value());
    ASSERT_TRUE(proxy->has_credentials());
    EXPECT_EQ(*proxy->user, "us@er");
    EXPECT_EQ(*proxy->password, "p:ss w");
    EXPECT_EQ(proxy->address(), "http://p.test:3128");  // credentials never in the address
    EXPECT_FALSE(ProxyUrl::parse("http://user@p.test:3128")->has_credentials());
    EXPECT_TRUE(ProxyUrl::parse("http://:pw@p.test:3128")->has_credentials());
}

TEST(SystemProxySettings, EntriesNeedEnableOneAndAHostText) {
    using D = SystemProxySettings::Dictionary;
    EXPECT_FALSE(SystemProxySettings::entries(D{{"HTTPSEnable", 0LL}, {"HTTPSProxy", std::string("x.test")}}).https);
    EXPECT_FALSE(SystemProxySettings::entries(D{{"HTTPSEnable", std::string("1")}, {"HTTPSProxy", std::string("x.test")}}).https);
    EXPECT_FALSE(SystemProxySettings::entries(D{{"HTTPSEnable", 1LL}, {"HTTPSProxy", 5LL}}).https);
    const auto e = SystemProxySettings::entries(
        D{{"HTTPSEnable", 1LL}, {"HTTPSProxy", std::string("x.test")}, {"HTTPSPort", std::string("99")}});
    ASSERT_TRUE(e.https);
    EXPECT_EQ(e.https->address(), "http://x.test:80");  // a port that is not a number is left out
    EXPECT_FALSE(e.http);
    EXPECT_FALSE(SystemProxySettings::read().has_value());
}

}  // namespace
