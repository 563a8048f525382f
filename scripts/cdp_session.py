"""Headless Chromium driven through the DevTools protocol over --remote-debugging-pipe (file
descriptors 3 and 4, messages ended by a NUL byte): no websocket and no package beyond the
standard library. One browser, a fresh profile, a tab per page."""
import fcntl
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time


class Timeout(Exception):
    pass


def high(fd):
    """fd moved to a number above 9, close-on-exec."""
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return moved


class Browser:
    def __init__(self, executable=None):
        self.executable = executable or shutil.which("chromium") or shutil.which("chromium-browser")
        if not self.executable:
            raise FileNotFoundError("chromium is not installed")
        self.profile = tempfile.mkdtemp(prefix="qm-cdp-")
        # Both ends kept above 9, so that placing them at 3 and 4 in the child clobbers neither.
        to_browser_r, self._to_browser = (high(fd) for fd in os.pipe())
        self._from_browser, from_browser_w = (high(fd) for fd in os.pipe())

        def descriptors():  # the browser reads fd 3 and writes fd 4
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        flags = ["--headless", "--disable-gpu", "--remote-debugging-pipe", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-quic", "--mute-audio",
                 f"--user-data-dir={self.profile}"]
        if os.getuid() == 0:
            flags.append("--no-sandbox")
        self._log = open(os.path.join(self.profile, "browser.log"), "w")
        # close_fds would close 3 and 4 after preexec_fn; every other descriptor of this program
        # is close-on-exec.
        self.process = subprocess.Popen([self.executable] + flags + ["about:blank"],
                                        stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=self._log, preexec_fn=descriptors,
                                        close_fds=False, start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self._events = []

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except (Timeout, OSError, RuntimeError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)  # the browser's own group: its renderers
            self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            os.close(fd)
        self._log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Timeout()
            ready, _, _ = select.select([self._from_browser], [], [], left)
            if ready:
                chunk = os.read(self._from_browser, 1 << 20)
                if not chunk:
                    raise RuntimeError("the browser ended: " + self.log_tail())
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=30.0):
        """Sends one command and waits for its answer; the events that come first are kept."""
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            if "method" in answer:
                self._events.append(answer)

    def wait_event(self, method, session=None, timeout=30.0):
        """The first event of that name (of that session) since the last wait for it."""
        deadline = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self._events):
                if event["method"] == method and event.get("sessionId") == session:
                    return self._events.pop(i)
            self._events.append(self._read_message(deadline))

    def new_tab(self):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})
        return Tab(self, target, session["sessionId"])

    def log_tail(self):
        self._log.flush()
        with open(os.path.join(self.profile, "browser.log"), errors="replace") as f:
            return "".join(f.readlines()[-5:])


class Tab:
    def __init__(self, browser, target, session):
        self.browser, self.target, self.session = browser, target, session

    def send(self, method, params=None, timeout=30.0):
        return self.browser.send(method, params, self.session, timeout)

    def wait_event(self, method, timeout=30.0):
        return self.browser.wait_event(method, self.session, timeout)

    def evaluate(self, expression, timeout=30.0):
        """The value of a JavaScript expression (a promise is waited for)."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise RuntimeError(result["exceptionDetails"].get("text", "exception"))
        return result["result"].get("value")

    def close(self):
        self.browser.send("Target.closeTarget", {"targetId": self.target}, timeout=10)
