"""Soak test of the real program: ten browsers send 20,000 commands between
them while the operator clicks and presses keys in the window. At the end
every score is exactly what was sent and done, every response was whole,
and the program still answers both the web and the operator."""
import threading
import time
import unittest

from harness import OperatorTestCase, exchange, report

CLIENTS = 10
COMMANDS = 20000              # in total, shared equally by the clients
LOAD_TIME_LIMIT = 600         # seconds; the load stops there whatever it has sent
OPERATOR_ACTIONS = 400        # at most, while the clients run

# The operator's four scoring actions and the side each raises.
ACTIONS = (("click", "half_a", "A"), ("click", "half_b", "B"), ("key", "Control_L", "A"),
           ("key", "Control_R", "B"))


def page_body(raw):
    """The body of a whole page response: the status line, exactly the two
    headers of the program, and a body of the announced length; else None."""
    head, separator, body = raw.partition(b"\r\n\r\n")
    if not separator:
        return None
    lines = head.split(b"\r\n")
    if lines[0] != b"HTTP/1.1 200 OK" or len(lines) != 3:
        return None
    headers = dict(line.split(b": ", 1) for line in lines[1:] if b": " in line)
    if headers.get(b"Content-Type") != b"text/html" or headers.get(b"Content-Length") != str(len(body)).encode():
        return None
    return body


def shown_scores(body):
    a, b = body.decode().strip().split(";")
    return int(a.split("=")[1]), int(b.split("=")[1])


class Client(threading.Thread):
    """One browser sending its share of commands, one connection each."""

    def __init__(self, port, index, count, deadline):
        super().__init__(daemon=True)
        self.port, self.index, self.count, self.deadline = port, index, count, deadline
        self.sent = {"a": 0, "b": 0}
        self.latencies = []
        self.problems = []

    def run(self):
        for i in range(self.count):
            if time.monotonic() > self.deadline:
                self.problems.append("ran out of time")
                return
            # Each client mixes both commands in a pattern of its own.
            command = "a" if (i * 7 + self.index) % 3 else "b"
            start = time.monotonic()
            try:
                raw = exchange(self.port, f"/scoreboard.html?{command}", timeout=30.0)
            except OSError as error:
                self.problems.append(f"request {i}: {error!r}")
                continue
            self.latencies.append(time.monotonic() - start)
            self.sent[command] += 1
            body = page_body(raw)
            if body is None or not body.startswith(b"A="):
                self.problems.append(f"request {i}: malformed {raw[:200]!r}")


class SoakTest(OperatorTestCase):
    def act(self, action):
        kind, what, _ = action
        if kind == "click":
            self.op.click(what)
        else:
            self.op.key(what)

    def test_ten_clients_and_the_operator_at_once(self):
        deadline = time.monotonic() + LOAD_TIME_LIMIT
        clients = [Client(self.port, c, COMMANDS // CLIENTS, deadline) for c in range(CLIENTS)]
        start = time.monotonic()
        for client in clients:
            client.start()

        done = {"A": 0, "B": 0}
        actions = 0
        while any(c.is_alive() for c in clients) and actions < OPERATOR_ACTIONS:
            action = ACTIONS[actions % len(ACTIONS)]
            self.act(action)
            done[action[2]] += 1
            actions += 1
        for client in clients:
            client.join(max(1.0, deadline - time.monotonic()))
        elapsed = time.monotonic() - start

        problems = [f"client {c.index}: {p}" for c in clients for p in c.problems]
        self.assertEqual(problems[:10], [], f"{len(problems)} problems")
        sent_a = sum(c.sent["a"] for c in clients)
        sent_b = sum(c.sent["b"] for c in clients)
        self.assertEqual(sent_a + sent_b, COMMANDS)
        latencies = sorted(t for c in clients for t in c.latencies)
        report(f"soak: {COMMANDS} commands ({sent_a} a, {sent_b} b) from {CLIENTS} clients in {elapsed:.1f} s: "
              f"{COMMANDS / elapsed:.0f} requests/s; response time median {latencies[len(latencies) // 2] * 1000:.1f} ms, "
              f"99th percentile {latencies[int(len(latencies) * 0.99)] * 1000:.1f} ms, "
              f"slowest {latencies[-1] * 1000:.1f} ms; operator: {actions} actions "
              f"({done['A']} for A, {done['B']} for B)")
        self.assertGreater(actions, 0)

        # The operator's last events may still be on their way to the window.
        expected = (sent_a + done["A"], sent_b + done["B"])
        self.op.wait_scores(expected)

        # Still responsive: a web command and an operator key both act.
        body = page_body(exchange(self.port, "/scoreboard.html?a", timeout=30.0))
        self.assertIsNotNone(body)
        self.assertEqual(shown_scores(body), (expected[0] + 1, expected[1]))
        self.op.key("Control_R")
        self.op.wait_scores((expected[0] + 1, expected[1] + 1))
        self.assertIsNone(self.tallion.process.poll())
        self.assertNotIn("assertion", self.tallion.stderr_text())


if __name__ == "__main__":
    unittest.main()
