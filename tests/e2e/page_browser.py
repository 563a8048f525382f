"""The collection's page in headless Chromium, for the page's end-to-end tests: a tab on the page,
waits for what its script shows, the search box typed into, the results read from the document,
and every file the page asked for."""
import json
import os
import re
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import cdp_session  # noqa: E402

Browser = cdp_session.Browser

SUMMARY = "document.getElementById('summary').textContent"
CARDS = "document.querySelectorAll('article.disk').length"


class Page:
    def __init__(self, browser, url, timeout=30):
        self.browser = browser
        self.tab = browser.new_tab()
        for domain in ("Page", "Runtime", "Network"):
            self.tab.send(domain + ".enable")
        self.tab.send("Page.navigate", {"url": url})
        self.tab.wait_event("Page.loadEventFired", timeout=timeout)

    def value(self, expression, timeout=30):
        return self.tab.evaluate(expression, timeout=timeout)

    def wait_for(self, expression, what, timeout=30):
        """Polls a JavaScript expression until it is true; fails naming what was waited for."""
        deadline = time.monotonic() + timeout
        while not self.value(expression):
            if time.monotonic() > deadline:
                raise AssertionError(f"not within {timeout} s: {what} ({expression}); "
                                     f"summary {self.value(SUMMARY)!r}, {self.value(CARDS)} cards, "
                                     f"errors {self.errors()}")
            time.sleep(0.05)

    def found(self):
        """The search's summary once it is done: (files, disks), the cards of the first page in.
        More than one page may be in by then: the list goes on while its end is in sight, and the
        cards of a fresh list are short until their pictures come."""
        done = ("(s => /^[0-9,]+ files? on [0-9,]+ disks?$/.test(s))(" + SUMMARY + ")")
        self.wait_for(done, "the search's summary")
        m = re.fullmatch(r"([0-9,]+) files? on ([0-9,]+) disks?", self.value(SUMMARY))
        files, disks = (int(n.replace(",", "")) for n in m.groups())
        self.wait_for(f"{CARDS} >= Math.min({disks}, {self.page_size()}) && {CARDS} <= {disks}",
                      "the results' cards")
        return files, disks

    def page_size(self):
        return self.value("JSON.parse(document.getElementById('catalog-data').textContent)"
                          ".pageSize")

    def search(self, text, typed=False):
        """Puts text in the search box: typed key by key through the browser's input, or set at
        once as a paste does."""
        if typed:
            self.value("document.getElementById('search').focus()")
            self.value("document.getElementById('search').select()")
            self.tab.send("Input.insertText", {"text": text})
        else:
            self.value("(b => { b.value = %s; b.dispatchEvent(new Event('input')); })"
                       "(document.getElementById('search'))" % json.dumps(text))

    def all_cards(self):
        """Shows every card of the list, a page after another, and returns them as (title,
        source, the names of the files shown)."""
        for _ in range(100000):
            if not self.value("!document.querySelector('#more button').hidden"):
                break
            before = self.value(CARDS)
            self.value("document.querySelector('#more button').click()")
            self.wait_for(f"{CARDS} > {before}", "more cards after Show more")
        return self.value("""Array.from(document.querySelectorAll('article.disk'), a => [
            a.querySelector('h2').firstChild.textContent,
            a.querySelector('.facts').firstChild.textContent,
            Array.from(a.querySelectorAll('tr[data-name]'))
                 .filter(r => !r.hidden).map(r => r.getAttribute('data-name'))])""")

    def requested(self):
        """Every address the page asked for so far."""
        self.value("0")  # the events that came meanwhile
        return [e["params"]["request"]["url"] for e in self.browser._events
                if e["method"] == "Network.requestWillBeSent"
                and e.get("sessionId") == self.tab.session]

    def errors(self):
        return [e["params"].get("exceptionDetails", {}).get("exception", {}).get("description")
                or e["params"] for e in self.browser._events
                if e["method"] == "Runtime.exceptionThrown" and e.get("sessionId") == self.tab.session]

    def html(self):
        return self.value("document.documentElement.outerHTML")

    def close(self):
        self.tab.close()
