"""The server call end to end: a test build of the module against stand-in servers and proxies,
each call in a child interpreter of its own."""

from __future__ import annotations

import ast
import base64
import gzip
import json
import os
import subprocess
import sys
import textwrap
import time
import zlib
from pathlib import Path

import pytest

import server_support as ss
from conftest import run_python
from server_support import API_PORT

FAILED = "Failed to do_set_remote"
ORIGIN = f"https://localhost:{API_PORT}"
CONNECT_HEAD = f"CONNECT localhost:{API_PORT} HTTP/1.1\r\nHost: localhost:{API_PORT}\r\n"
# What a failing call may take at most: the connect or stall limit, plus start-up and slack.
FAILURE_BOUND_S = max(ss.CONNECT_TIMEOUT_S, ss.STALL_TIMEOUT_S) + 4
# Bytes shaped like a reply, which a server writes after its real one.
SMUGGLED = b"HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nSMUGGLED"


@pytest.fixture(scope="session")
def build():
    return ss.build_module()


@pytest.fixture(scope="session")
def certs(build, tmp_path_factory):
    return ss.Certificates(tmp_path_factory.mktemp("certs"))


@pytest.fixture
def servers(tmp_path, certs):
    """Starts servers and proxies for one test and stops them all after it."""
    started = []

    class Starter:
        def api(self, scenario=None, **kwargs):
            server = ss.start_api_server(tmp_path, certs, scenario, **kwargs)
            started.append(server)
            return server

        def proxy(self, tls=False, **kwargs):
            server = ss.start_proxy(tmp_path, name=f"proxy{len(started)}", tls=certs.pairs["good"] if tls else None,
                                    **kwargs)
            started.append(server)
            return server

    yield Starter()
    for server in started:
        server.stop()


def reply(status=200, body="", headers=(), **extra):
    return {"status": status, "body": body, "headers": [list(h) for h in headers], **extra}


def redirect(status, location):
    return reply(status, "moved", [("location", location)])


def apply_codings(coding, body=b"ok"):
    """The body with the transfer codings named applied in their order."""
    for name in (c.strip() for c in coding.split(",")):
        body = {"gzip": lambda b: gzip.compress(b, mtime=0), "deflate": zlib.compress,
                "chunked": lambda b: b"%x\r\n%s\r\n0\r\n\r\n" % (len(b), b)}[name](body)
    return body


def chunked_reply(status, body, headers=(), **extra):
    """A scenario reply whose body is sent in one chunk."""
    return reply(status, apply_codings("chunked", body).decode(), [*headers, ("transfer-encoding", "chunked")], **extra)


def fields(request):
    return {name.lower(): value for name, value in request["headers"]}


def assert_failed(outcome):
    assert outcome.data["outcome"] == "raised", outcome.data
    assert outcome.data["exact"] and outcome.data["message"] == FAILED and outcome.data["args"] == 1
    assert outcome.data["usable"]


@pytest.mark.parametrize("chosen", [None, str(API_PORT)], ids=["default", "QIV_TEST_API_PORT"])
def test_a_second_run_never_takes_this_runs_port(chosen):
    # This run holds its port from its start to its end, its server up or not.
    env = {k: v for k, v in os.environ.items() if k != "QIV_TEST_API_PORT"}
    if chosen:
        env["QIV_TEST_API_PORT"] = chosen
    done = run_python("import server_support as ss; print(repr((ss.API_PORT, ss.API_PORT_PROBLEM)))",
                      cwd=Path(__file__).parent, env=env)
    port, problem = ast.literal_eval(done.stdout.decode().splitlines()[-1])
    if chosen:
        assert problem == f"port {chosen} (QIV_TEST_API_PORT) is taken: set QIV_TEST_API_PORT to a free port"
    else:
        assert port != API_PORT and problem is None


class TestReply:
    def test_request_on_the_wire_is_exact(self, servers):
        api = servers.api({"default": reply(200, "ok")})
        outcome = ss.run_call()
        assert outcome.data["outcome"] == "ok" and outcome.data["type"] == "bytes"
        assert outcome.reply == b"ok"
        [request] = api.requests()
        body = outcome.data["body_hex"]
        assert (request["method"], request["target"], request["version"]) == ("POST", "/v1/set_server/", "HTTP/1.1")
        assert sorted(request["headers"]) == sorted([
            ["host", f"localhost:{API_PORT}"], ["accept", "*/*"], ["content-length", str(len(body) // 2)]])
        assert request["body_hex"] == body

    @pytest.mark.parametrize("status, body", [(404, "not here"), (500, "broken \u00e9"), (200, ""), (201, "x" * 100_000)])
    def test_body_of_any_status_comes_back(self, servers, status, body):
        servers.api({"default": reply(status, body, [("content-type", "text/plain")])})
        outcome = ss.run_call()
        assert outcome.data["outcome"] == "ok"
        assert outcome.reply == body.encode("utf-8")
        assert outcome.data["usable"]

    def test_malformed_utf8_becomes_replacement_characters(self, servers):
        servers.api({"default": {"status": 200, "body_hex": b"a\xffb\xc3".hex()}})
        assert ss.run_call().reply == "a\ufffdb\ufffd".encode("utf-8")

    @pytest.mark.parametrize(
        "content_type, body, text",
        [
            (None, "h\u00e9llo \u65e5\u672c".encode(), "h\u00e9llo \u65e5\u672c"),
            ("text/plain; charset=utf-8", b"\xef\xbb\xbfbom", "bom"),
            ("text/plain; charset=utf-8", "\ufeffw\u00e9".encode("utf-16-le"), "w\u00e9"),
            ("text/plain; charset=latin1", b"\xe9", "\u00e9"),
            ("text/plain; charset=\"Shift_JIS\"", "\u65e5\u672c".encode("shift_jis"), "\u65e5\u672c"),
            ("text/plain; charset=no-such-label", b"\xc3\xa9", "\u00e9"),
            ("text/plain; charset=latin1 \u00e9", b"\xc3\xa9", "\u00e9"),  # not visible ASCII: UTF-8
            ("not a media type", b"\xc3\xa9", "\u00e9"),
        ],
    )
    def test_body_is_decoded_by_its_charset(self, servers, content_type, body, text):
        headers = [["content-type", content_type]] if content_type else []
        servers.api({"default": {"status": 200, "body_hex": body.hex(), "headers": headers}})
        assert ss.run_call().reply == text.encode("utf-8")

    @pytest.mark.parametrize("https_proxy", [False, True], ids=["direct", "https-proxy"])
    def test_no_tls_secrets_are_logged(self, servers, tmp_path, https_proxy):
        servers.api({"default": reply(200, "ok")})
        key_log = tmp_path / "keys.log"
        env = {"SSLKEYLOGFILE": str(key_log)}
        if https_proxy:
            proxy = servers.proxy(tls=True)
            env["HTTPS_PROXY"] = f"https://localhost:{proxy.port}"
        assert ss.run_call(env).reply == b"ok"
        if https_proxy:
            assert len(proxy.requests()) == 1
        assert not key_log.exists() or key_log.read_bytes() == b""

    def test_each_call_opens_its_own_connection(self, servers):
        api = servers.api({"default": reply(200, "ok")})
        done = ss.run_snippet("""
            import qiv_framework
            record = qiv_framework.EApiConfigRust(True, "n", "u")
            print(record.do_set_remote(), record.do_set_remote())
        """)
        assert done.stdout.strip() == b"b'ok' b'ok'", done.stderr
        assert [e for e in api.entries() if e.get("event") == "connection"] == [{"event": "connection"}] * 2


def chain(count, status=302, final=None):
    """count redirects in a row, then the final reply."""
    routes = {"/v1/set_server/": redirect(status, "/hop/1")}
    for i in range(1, count):
        routes[f"/hop/{i}"] = redirect(status, f"/hop/{i + 1}")
    routes[f"/hop/{count}"] = final or reply(200, "done")
    return {"routes": routes}


class TestRedirects:
    def test_nine_redirects_are_followed(self, servers):
        api = servers.api(chain(9))
        outcome = ss.run_call()
        assert outcome.reply == b"done"
        assert [r["target"] for r in api.requests()] == ["/v1/set_server/"] + [f"/hop/{i}" for i in range(1, 10)]

    def test_a_tenth_redirect_reply_fails(self, servers):
        api = servers.api(chain(10))
        assert_failed(ss.run_call())
        assert len(api.requests()) == 10

    @pytest.mark.parametrize("status, keeps_post", [(301, False), (302, False), (303, False), (307, True), (308, True)])
    def test_method_after_redirect(self, servers, status, keeps_post):
        api = servers.api(chain(1, status))
        outcome = ss.run_call()
        assert outcome.reply == b"done"
        first, second = api.requests()
        assert second["method"] == ("POST" if keeps_post else "GET")
        if keeps_post:
            assert second["body_hex"] == first["body_hex"] == outcome.data["body_hex"]
            assert fields(second)["content-length"] == fields(first)["content-length"]
        else:
            assert second["body_hex"] == "" and "content-length" not in fields(second)
        assert sorted(fields(second)) == sorted(["host", "accept", "referer"] + (["content-length"] if keeps_post else []))

    def test_get_stays_get_through_a_later_307(self, servers):
        api = servers.api({"routes": {"/v1/set_server/": redirect(303, "/a"), "/a": redirect(307, "/b"),
                                      "/b": reply(200, "done")}})
        assert ss.run_call().reply == b"done"
        assert [r["method"] for r in api.requests()] == ["POST", "GET", "GET"]

    def test_referer_drops_credentials_and_fragment(self, servers):
        api = servers.api({"routes": {
            "/v1/set_server/": redirect(307, f"https://user:pw@localhost:{API_PORT}/second?q=1#frag"),
            "/second": redirect(307, "/third"),
            "/third": reply(200, "done")}})
        assert ss.run_call().reply == b"done"
        referers = [fields(r).get("referer") for r in api.requests()]
        assert referers == [None, f"{ORIGIN}/v1/set_server/", f"{ORIGIN}/second?q=1"]

    def test_no_referer_from_https_to_http(self, servers):
        plain_port = ss.free_port()
        plain = servers.api({"default": reply(200, "plain")}, port=plain_port, plain=True)
        servers.api({"routes": {"/v1/set_server/": redirect(302, f"http://127.0.0.1:{plain_port}/x")}})
        assert ss.run_call().reply == b"plain"
        [request] = plain.requests()
        assert "referer" not in fields(request)
        assert fields(request)["host"] == f"127.0.0.1:{plain_port}"

    @pytest.mark.parametrize("location", ["/caf\u00ff", "http://[broken"], ids=["not-utf8", "unresolvable-url"])
    def test_location_that_is_no_redirect_ends_with_that_reply(self, servers, location):
        api = servers.api({"routes": {"/v1/set_server/": reply(302, "the reply", [("location", location)])}})
        assert ss.run_call().reply == b"the reply"
        assert len(api.requests()) == 1

    @pytest.mark.parametrize("location", ["ftp://localhost/x", "https://no-such-host.invalid/x"],
                             ids=["other-scheme", "unresolvable-host"])
    def test_redirect_that_cannot_be_followed_fails(self, servers, location):
        servers.api({"routes": {"/v1/set_server/": redirect(302, location)}})
        assert_failed(ss.run_call())

    @pytest.mark.parametrize("location, target", [
        ("https:/m/ok", "/m/ok"),
        ("https:ok", "/v1/set_server/ok"),
        ("\\m\\ok", "/m/ok"),
        # The field carries the UTF-8 bytes of the text; the stand-in writes fields as Latin-1.
        ("/caf\u00e9".encode("utf-8").decode("latin-1"), "/caf%C3%A9"),
        (f"//localhost:{API_PORT}/p", "/p"),
        (f"HTTPS://LOCALHOST:{API_PORT}/x", "/x"),
        ("  /lead  ", "/lead"),
        ("/a b?q=x y", "/a%20b?q=x%20y"),
        ("/p#frag", "/p"),
        ("/a/../b", "/b"),
        ("/a/%2e%2E/c", "/c"),
        ("mailto:a@b", None),
        ("data:,x", None),
        ("javascript:x", None),
        ("about:blank", None),
        ("tel:+1", None),
        ("urn:a:b", None),
        ("ftp:x", None),
    ])
    def test_location_is_resolved_against_the_current_url(self, servers, location, target):
        routes = {"/v1/set_server/": redirect(302, location)}
        if target:
            routes[target.split("?", 1)[0]] = reply(200, "done")
        api = servers.api({"routes": routes, "default": reply(404, "wrong target")})
        outcome = ss.run_call()
        if target is None:
            assert_failed(outcome)
            assert len(api.requests()) == 1
            return
        assert [r["target"] for r in api.requests()] == ["/v1/set_server/", target]
        assert outcome.reply == b"done"
        assert fields(api.requests()[1])["host"] == f"localhost:{API_PORT}"

    @pytest.mark.parametrize("secure", [True, False], ids=["https", "http"])
    def test_credentials_in_a_location_send_no_authorization(self, servers, secure):
        if secure:
            api = servers.api({"routes": {
                "/v1/set_server/": redirect(307, f"https://alice:secret@localhost:{API_PORT}/x"),
                "/x": reply(200, "done")}})
            target = api
        else:
            plain_port = ss.free_port()
            target = servers.api({"default": reply(200, "done")}, port=plain_port, plain=True)
            servers.api({"routes": {
                "/v1/set_server/": redirect(307, f"http://alice:secret@127.0.0.1:{plain_port}/x")}})
        assert ss.run_call().reply == b"done"
        follow = target.requests()[-1]
        assert follow["target"] == "/x"
        names = sorted(name.lower() for name, _ in follow["headers"])
        assert names == sorted(["host", "accept", "content-length"] + (["referer"] if secure else []))

    # Bytes shaped like a reply to the next request, sent before that request exists.
    @pytest.mark.parametrize("moved, through_proxy", [
        (redirect(301, "/next"), False),
        (chunked_reply(307, b"moved", [("location", "/next")]), False),
        (dict(reply(308, "m" * 16384, [("location", "/next")]), extra_same_write=True), False),
        (redirect(302, "/next"), True),
    ], ids=["content-length", "chunked", "16k-one-write", "tunnel"])
    def test_bytes_after_a_redirect_reply_are_never_read(self, servers, moved, through_proxy):
        api = servers.api({"routes": {"/v1/set_server/": dict(moved, extra_hex=SMUGGLED.hex()),
                                      "/next": reply(200, "real")}})
        env = {"HTTPS_PROXY": f"127.0.0.1:{servers.proxy().port}"} if through_proxy else {}
        assert ss.run_call(env).reply == b"real"
        first, second = api.requests()
        assert (first["target"], second["target"]) == ("/v1/set_server/", "/next")
        assert second["connection"] > first["connection"]

    # Once its chunked framing is whole, a reply ends: what follows it decides nothing, whether
    # it arrives in the reply's own write (so its own TLS record) or in a write of its own.
    @pytest.mark.parametrize("same_write", [True, False], ids=["same-write", "own-write"])
    @pytest.mark.parametrize("extra", [b"\r\n", SMUGGLED], ids=["crlf", "reply-shaped"])
    @pytest.mark.parametrize("on_redirect", [True, False], ids=["redirect", "final"])
    def test_bytes_after_a_whole_chunked_reply_are_dropped(self, servers, on_redirect, extra, same_write):
        after = dict(extra_hex=extra.hex(), extra_same_write=same_write)
        final = chunked_reply(200, b"real", **after) if not on_redirect else reply(200, "real")
        first = chunked_reply(307, b"moved", [("location", "/next")], **after) if on_redirect else final
        api = servers.api({"routes": {"/v1/set_server/": first, "/next": final}})
        assert ss.run_call().reply == b"real"
        assert [r["target"] for r in api.requests()] == ["/v1/set_server/", "/next"][:1 + on_redirect]

    def test_each_hop_connection_is_closed_when_its_reply_ends(self, servers):
        # The kernel's view as each request arrives: a hop's connection left open would still
        # be established when the next hop's request is read.
        api = servers.api(dict(chain(3), count_established=True))
        assert ss.run_call().reply == b"done"
        assert [r["established"] for r in api.requests()] == [1] * 4


class TestProxies:
    @pytest.mark.parametrize("variables, used", [
        ({"HTTPS_PROXY": "A"}, "A"),
        ({"https_proxy": "A"}, "A"),
        ({"HTTPS_PROXY": "A", "https_proxy": "B"}, "A"),
        ({"HTTPS_PROXY": "socks5://127.0.0.1:1", "https_proxy": "B"}, "B"),
        ({"HTTPS_PROXY": "A", "ALL_PROXY": "B"}, "B"),
        ({"HTTPS_PROXY": "A", "all_proxy": "B"}, "B"),
        ({"ALL_PROXY": "A", "all_proxy": "B"}, "A"),
        ({"HTTP_PROXY": "A", "http_proxy": "B"}, None),
        ({"HTTPS_PROXY": "A", "ALL_PROXY": "ftp://127.0.0.1:1"}, "A"),
    ])
    def test_precedence(self, servers, variables, used):
        api = servers.api({"default": reply(200, "ok")})
        proxies = {"A": servers.proxy(), "B": servers.proxy()}
        env = {name: f"127.0.0.1:{proxies[v].port}" if v in proxies else v for name, v in variables.items()}
        assert ss.run_call(env).reply == b"ok"
        for name, proxy in proxies.items():
            assert [e["target"] for e in proxy.requests()] == ([f"localhost:{API_PORT}"] if name == used else [])
        assert len(api.requests()) == 1

    @pytest.mark.parametrize("required, url_credentials, sent", [
        (False, "", None),
        (True, "us%40r:p%3Ass%20w@", b"us@r:p:ss w"),
        (False, "u:a%00b@", b"u:a\x00b"),
    ], ids=["none", "percent-decoded", "nul-kept"])
    def test_connect_head(self, servers, required, url_credentials, sent):
        servers.api({"default": reply(200, "ok")})
        proxy = servers.proxy(auth=sent.decode() if required else None)
        assert ss.run_call({"HTTPS_PROXY": f"http://{url_credentials}127.0.0.1:{proxy.port}"}).reply == b"ok"
        [connect] = proxy.requests()
        expected = CONNECT_HEAD
        if sent:
            expected += "Proxy-Authorization: Basic " + base64.b64encode(sent).decode() + "\r\n"
        assert connect["head"] == expected + "\r\n"

    @pytest.mark.parametrize("mode, auth, credentials", [
        ("ok", "user:secret", ""),            # 407: no credentials
        ("ok", "user:secret", "user:wrong@"),  # 407: wrong credentials
        ("bad", None, ""),
        ("garbage", None, ""),
        ("close", None, ""),
    ])
    def test_tunnel_failures(self, servers, mode, auth, credentials):
        api = servers.api({"default": reply(200, "ok")})
        proxy = servers.proxy(reply=mode, auth=auth)
        assert_failed(ss.run_call({"HTTPS_PROXY": f"http://{credentials}127.0.0.1:{proxy.port}"}))
        assert api.requests() == []

    def test_http10_tunnel_reply_is_accepted(self, servers):
        servers.api({"default": reply(200, "ok")})
        proxy = servers.proxy(reply="http10")
        assert ss.run_call({"HTTPS_PROXY": f"127.0.0.1:{proxy.port}"}).reply == b"ok"

    def test_unresolvable_proxy_fails(self, servers):
        servers.api({"default": reply(200, "ok")})
        assert_failed(ss.run_call({"HTTPS_PROXY": "http://no-such-proxy.invalid:3128"}))

    @pytest.mark.parametrize("variables, direct", [
        ({"NO_PROXY": "localhost"}, True),
        ({"NO_PROXY": ".localhost"}, True),
        ({"NO_PROXY": "*"}, True),
        ({"NO_PROXY": " other.test , LOCALHOST "}, True),
        ({"no_proxy": "localhost"}, True),
        ({"NO_PROXY": "", "no_proxy": "localhost"}, False),
        ({"NO_PROXY": "calhost"}, False),
        ({"NO_PROXY": "127.0.0.1"}, False),
    ])
    def test_no_proxy_forms(self, servers, variables, direct):
        api = servers.api({"default": reply(200, "ok")})
        proxy = servers.proxy()
        assert ss.run_call({"HTTPS_PROXY": f"127.0.0.1:{proxy.port}", **variables}).reply == b"ok"
        assert len(proxy.requests()) == (0 if direct else 1)
        assert len(api.requests()) == 1

    def test_no_proxy_network_applies_per_hop(self, servers):
        api = servers.api({"routes": {"/v1/set_server/": redirect(307, f"https://127.0.0.1:{API_PORT}/ip"),
                                      "/ip": reply(200, "done")}})
        proxy = servers.proxy()
        env = {"HTTPS_PROXY": f"127.0.0.1:{proxy.port}", "NO_PROXY": "127.0.0.0/8"}
        assert ss.run_call(env).reply == b"done"
        assert [e["target"] for e in proxy.requests()] == [f"localhost:{API_PORT}"]
        assert [r["target"] for r in api.requests()] == ["/v1/set_server/", "/ip"]

    @pytest.mark.parametrize("value, via_proxy", [
        ("http:127.0.0.1:PORT", True),
        ("127.0.0.1:PORT", True),
        ("localhost:PORT", True),
        ("HTTP://127.0.0.1:PORT", True),
        ("  http://127.0.0.1:PORT/  ", True),
        ("http:/127.0.0.1:PORT", True),
        ("http://127.0.0.1:PORT/some/path?q", True),
        ("socks5://127.0.0.1:PORT", False),
        ("ftp://127.0.0.1:PORT", False),
        ("http://", False),
    ])
    def test_proxy_value_forms(self, servers, value, via_proxy):
        api = servers.api({"default": reply(200, "ok")})
        proxy = servers.proxy()
        assert ss.run_call({"HTTPS_PROXY": value.replace("PORT", str(proxy.port))}).reply == b"ok"
        assert [e["target"] for e in proxy.requests()] == ([f"localhost:{API_PORT}"] if via_proxy else [])
        assert len(api.requests()) == 1

    @pytest.mark.parametrize("routes, body, connects", [
        ({"/v1/set_server/": redirect(307, "/latin"),
          "/latin": {"status": 200, "body_hex": "caf\u00e9".encode("utf-8").hex(),
                     "headers": [["content-type", "text/plain; charset=iso-8859-1"]]}},
         "caf\u00c3\u00a9".encode("utf-8"), ["localhost"] * 2),
        (chain(2, 307)["routes"], b"done", ["localhost"] * 3),
        ({"/v1/set_server/": redirect(307, f"https://127.0.0.1:{API_PORT}/other"), "/other": reply(200, "done")},
         b"done", ["localhost", "127.0.0.1"]),
    ], ids=["charset-of-the-second-reply", "two-hops", "other-origin"])
    def test_redirects_through_a_tunnel(self, servers, routes, body, connects):
        # One tunnel per hop, to the origin of that hop.
        api = servers.api({"routes": routes})
        proxy = servers.proxy()
        assert ss.run_call({"HTTPS_PROXY": f"127.0.0.1:{proxy.port}"}).reply == body
        assert [e["target"] for e in proxy.requests()] == [f"{host}:{API_PORT}" for host in connects]
        assert len(api.requests()) == len(routes)


class TestFailures:
    @pytest.mark.parametrize("cert_mode", ["wrong-host", "untrusted", "expired"])
    def test_certificate_refused(self, servers, cert_mode):
        api = servers.api({"default": reply(200, "ok")}, cert_mode=cert_mode)
        assert_failed(ss.run_call())
        assert api.requests() == []

    def test_refused_connection(self, build, certs):
        outcome = ss.run_call()
        assert_failed(outcome)

    @pytest.mark.parametrize("kind", ["no-handshake", "never-answers"])
    def test_stalled_server_fails_within_the_bound(self, servers, kind):
        if kind == "no-handshake":
            servers.api(no_handshake=True)
        else:
            servers.api({"default": {"hang": True}})
        outcome = ss.run_call()
        assert_failed(outcome)
        assert outcome.seconds < FAILURE_BOUND_S

    @pytest.mark.parametrize("through_proxy", [False, True], ids=["direct", "proxy"])
    def test_stall_on_a_later_hop_fails_within_the_bound(self, servers, through_proxy):
        api = servers.api({"routes": {"/v1/set_server/": redirect(307, "/hang"), "/hang": {"hang": True}}})
        env = {"HTTPS_PROXY": f"127.0.0.1:{servers.proxy().port}"} if through_proxy else {}
        outcome = ss.run_call(env, timeout=FAILURE_BOUND_S * 3)
        assert_failed(outcome)
        assert outcome.seconds < FAILURE_BOUND_S
        assert [r["target"] for r in api.requests()] == ["/v1/set_server/", "/hang"]

    def test_slow_but_steady_server_is_no_stall(self, servers):
        servers.api({"default": reply(200, "late", delay=ss.STALL_TIMEOUT_S * 0.6)})
        assert ss.run_call().reply == b"late"

    @pytest.mark.parametrize("later_hop, through_proxy", [(False, False), (True, False), (True, True)],
                             ids=["first-hop", "later-hop", "later-hop-tunnel"])
    def test_head_arriving_a_byte_at_a_time_is_no_stall(self, servers, later_hop, through_proxy):
        # The status line takes about twice the stall limit, but a byte moves every quarter second.
        dripped = dict(raw_reply(), drip=[17, ss.STALL_TIMEOUT_S / 8])
        routes = {"/v1/set_server/": redirect(307, "/drip") if later_hop else dripped, "/drip": dripped}
        api = servers.api({"routes": routes})
        env = {"HTTPS_PROXY": f"127.0.0.1:{servers.proxy().port}"} if through_proxy else {}
        assert ss.run_call(env).reply == b"ok"
        assert len([e for e in api.entries() if e.get("event") == "connection"]) == (2 if later_hop else 1)

    def test_post_is_not_sent_again_when_the_connection_dies(self, servers):
        # The 307's POST goes out on a new connection, which the server closes unanswered: the
        # call fails, and the server saw that POST once (sending it again could deliver the
        # record twice).
        api = servers.api({"routes": {"/v1/set_server/": redirect(307, "/again"), "/again": {"raw_hex": ""}}})
        assert_failed(ss.run_call())
        assert [r["target"] for r in api.requests()] == ["/v1/set_server/", "/again"]


def raw_reply(status_line=b"HTTP/1.1 200 OK", lines=(), body=b"ok"):
    """A whole reply as bytes; a content-length field is added unless the lines frame the body."""
    lines = list(lines)
    if not any(line.lower().startswith((b"content-length", b"transfer-encoding")) for line in lines):
        lines.append(b"content-length: %d" % len(body))
    return {"raw_hex": b"".join(line + b"\r\n" for line in [status_line, *lines, b""]).hex() + body.hex()}


def raw_coded(coding, body=b"ok", status_line=b"HTTP/1.1 200 OK"):
    """A reply framed by the transfer codings named, the last of them chunked or not."""
    return {"raw_hex": (status_line + b"\r\ntransfer-encoding: " + coding.encode() + b"\r\n\r\n"
                        + apply_codings(coding, body)).hex()}


class TestReplyHead:
    @pytest.mark.parametrize("raw", [
        raw_reply(b"HTTP/2 200 OK"),
        raw_reply(b"HTTP/1.2 200 OK"),
        raw_reply(b"HTTP/1.1 2000 OK"),
        raw_reply(b"HTTP/1.1 abc OK"),
        raw_reply(lines=[b"x-a: 1\rx-b: 2"]),
        raw_reply(lines=[b"content-length: 3", b"content-length: 4"], body=b"abcd"),
        raw_reply(lines=[b"content-length: abc"]),
        raw_reply(lines=[b"no colon here"]),
        raw_reply(lines=[b"content-type : text/plain"]),
        raw_reply(lines=[b": v"]),
        raw_reply(lines=[b"x-a: 1\x002"]),
        {"raw_hex": b"HTTP/1.1 200 OK\r\n".hex()},
        {"raw_hex": b"HTTP/1.1 404 Not Found\r\nx-a: 1\r\n".hex()},
        {"raw_hex": b"HTTP/1.1 100 Continue\r\n".hex()},
        {"raw_hex": b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n".hex()},
        {"raw_hex": b"HTTP/1.1 307 Temporary Redirect\r\nlocation: /next\r\n".hex()},
        raw_coded("chunked", status_line=b"HTTP/1.0 200 OK"),
        raw_coded("gzip"),
        raw_coded("chunked, gzip"),
    ], ids=["version-2", "version-1.2", "four-digit-status", "letters-for-status", "bare-cr",
            "content-lengths-differ", "content-length-not-a-number", "no-colon", "space-before-colon",
            "empty-name", "nul-in-value", "cut-status-line", "cut-head", "cut-interim", "cut-after-interim", "cut-redirect",
            "http10-chunked", "gzip", "chunked-then-gzip"])
    def test_malformed_head_fails(self, servers, raw):
        api = servers.api({"default": raw})
        assert_failed(ss.run_call())
        assert len(api.requests()) == 1

    @pytest.mark.parametrize("raw", [
        raw_reply(b"HTTP/1.1 200"),
        raw_reply(b"HTTP/1.1 200 "),
        raw_reply(lines=[b"content-length: 2", b"content-length: 2"]),
        raw_reply(lines=[b"x-a: 1", b"  more"]),
        raw_reply(lines=[b"x-a: " + bytes(range(0x80, 0x100))]),
        raw_reply(lines=[b"x-a: 1\t2"]),
    ], ids=["no-reason", "empty-reason", "equal-content-lengths", "folded-line", "high-bytes", "tab"])
    def test_well_formed_head_is_read(self, servers, raw):
        servers.api({"default": raw})
        assert ss.run_call().reply == b"ok"


def raw_chunked(framed, status_line=b"HTTP/1.1 200 OK", lines=()):
    return raw_reply(status_line, [*lines, b"transfer-encoding: chunked"], framed)


MANY_CHUNKS = b"".join(b"%x;i=%d\r\n%s\r\n" % (i % 9 + 1, i, b"x" * (i % 9 + 1)) for i in range(3000))


class TestChunkedBody:
    @pytest.mark.parametrize("framed", [
        b"5zz\r\nhello\r\n0\r\n\r\n",
        b"5;\r\nhello\r\n0\r\n\r\n",
        b"5;a\rb\r\nhello\r\n0\r\n\r\n",
        b"5\r\nhello\r\n0zz\r\n\r\n",
        b"5\r\nhello\r\r\r\n0\r\n\r\n",
        b"5\r\nhello\r\n0\r\nx t: 1\r\n\r\n",
        b"00000000000000005\r\nhello\r\n0\r\n\r\n",
    ], ids=["size-then-letters", "extension-without-name", "bare-cr-in-extension", "last-chunk-then-letters",
            "data-ended-by-crs", "blank-in-trailer-name", "seventeen-digits"])
    def test_malformed_framing_fails(self, servers, framed):
        api = servers.api({"default": raw_chunked(framed)})
        assert_failed(ss.run_call())
        assert len(api.requests()) == 1

    @pytest.mark.parametrize("raw, body", [
        (raw_chunked(b"5 ;\ta = b ;c=\"q\\\"x\"\r\nhello\r\n0;z\r\n\r\n"), b"hello"),
        (raw_chunked(b"00A\r\n0123456789\r\n000\r\nx-t: 1\r\n  more\r\ny:\r\n\r\n"), b"0123456789"),
        (raw_chunked(b"0\r\n\r\n"), b""),
        (raw_chunked(MANY_CHUNKS + b"0\r\n\r\n"), b"".join(b"x" * (i % 9 + 1) for i in range(3000))),
        (raw_chunked(b"", b"HTTP/1.1 204 No Content"), b""),
        (raw_chunked(b"5\r\nhello\r\n0\r\n\r\nX"), b"hello"),
    ], ids=["extensions", "hex-forms-and-trailers", "empty", "thousands-of-chunks", "no-body-for-204",
            "byte-after-the-end"])
    def test_well_formed_framing_comes_back_whole(self, servers, raw, body):
        servers.api({"default": raw})
        assert ss.run_call().reply == body

    @pytest.mark.parametrize("coding", ["gzip, chunked", "deflate, chunked", "gzip, gzip, chunked"])
    def test_codings_before_chunked_come_back_still_coded(self, servers, coding):
        servers.api({"default": raw_coded(coding)})
        content = apply_codings(coding.rsplit(",", 1)[0])
        assert ss.run_call().reply == content.decode("utf-8", "replace").encode()

    def test_redirect_with_a_malformed_body_is_not_followed(self, servers):
        moved = raw_chunked(b"0zz\x00junk\r\n\r\n", b"HTTP/1.1 307 Temporary Redirect", [b"location: /again"])
        api = servers.api({"routes": {"/v1/set_server/": moved, "/again": reply(200, "followed")}})
        assert_failed(ss.run_call())
        assert [r["target"] for r in api.requests()] == ["/v1/set_server/"]


WORKER_PANICS = [
    ("0", '"TOKIO_WORKER_THREADS" cannot be set to 0'),
    ("abc", '"TOKIO_WORKER_THREADS" must be usize, error: invalid digit found in string, value: abc'),
    ("", '"TOKIO_WORKER_THREADS" must be usize, error: cannot parse integer from empty string, value: '),
    ("99999999999999999999999",
     '"TOKIO_WORKER_THREADS" must be usize, error: number too large to fit in target type, value: 99999999999999999999999'),
    (b"4\xff", '"TOKIO_WORKER_THREADS" must be valid unicode, error: "4\\xFF"'),
    (b"\xc2\xa0\xcc\x81\xff", '"TOKIO_WORKER_THREADS" must be valid unicode, error: "\\u{a0}\\u{301}\\xFF"'),
]


class TestWorkerThreads:
    @pytest.mark.parametrize("value, message", WORKER_PANICS)
    def test_invalid_count_panics_before_any_network_work(self, servers, value, message):
        api = servers.api({"default": reply(200, "ok")})
        outcome = ss.run_call({"TOKIO_WORKER_THREADS": value})
        assert outcome.data["outcome"] == "raised"
        assert outcome.data["type"] == "PanicException" and outcome.data["message"] == message
        assert outcome.data["usable"]
        assert api.entries() == []

    @pytest.mark.parametrize("value", ["1", "+2", "16"])
    def test_valid_counts(self, servers, value):
        servers.api({"default": reply(200, "ok")})
        assert ss.run_call({"TOKIO_WORKER_THREADS": value}).reply == b"ok"

    def test_thread_names_during_the_call_and_none_left_after(self, servers):
        servers.api({"default": reply(200, "ok", delay=1.5)})
        code = textwrap.dedent("""
            import os, sys, time, qiv_framework
            record = qiv_framework.EApiConfigRust(True, "n", "u")
            before = len(os.listdir("/proc/self/task"))
            print("CALLING", flush=True)
            reply = record.do_set_remote()
            # A joined thread can stay listed for a moment before the kernel drops it.
            deadline = time.monotonic() + 2
            while len(os.listdir("/proc/self/task")) != before and time.monotonic() < deadline:
                time.sleep(0.01)
            print("AFTER", before, len(os.listdir("/proc/self/task")), reply, flush=True)
        """)
        child = subprocess.Popen([sys.executable, "-c", code], env=ss.child_env({"TOKIO_WORKER_THREADS": "3"}),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        assert child.stdout.readline().strip() == "CALLING"
        seen = set()
        unnamed = {}  # thread id -> samples in a row in which it had another name
        deadline = time.monotonic() + 10
        while child.poll() is None and time.monotonic() < deadline:
            names = {}
            try:
                for tid in os.listdir(f"/proc/{child.pid}/task"):
                    with open(f"/proc/{child.pid}/task/{tid}/comm") as f:
                        names[tid] = f.read().strip()
            except OSError:
                pass
            seen.add(tuple(sorted(n for t, n in names.items() if int(t) != child.pid)))
            # A thread carries its creator's name until it has named itself: only for a moment.
            unnamed = {t: unnamed.get(t, 0) + 1 for t, n in names.items()
                       if int(t) != child.pid and n != "tokio-runtime-w"}
            assert all(count < 3 for count in unnamed.values()), names
            time.sleep(0.05)
        out, err = child.communicate(timeout=30)
        _, before, after, reply_text = out.split()
        assert reply_text == "b'ok'" and before == after, err
        # The kernel keeps 15 bytes of a name: three workers and the lookup's blocking thread.
        assert ("tokio-runtime-w",) * 4 in seen
