#!/usr/bin/env python3
"""The remote studio page in a real browser: a station on air on the null output with the web
server on, headless Chromium logs in, sees the title on air change with the item, presses Next and
sees the next row on air; a user without the music permission sees no such button and gets 403
from the API. Skipped (exit code 77) only when Chromium is not installed."""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
PASSWORD = "secret12"


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(ctl, station, *args, stdin=None):
    done = subprocess.run([ctl, "--station", station, *args], input=stdin, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError("kelvaroctl %s: %s" % (" ".join(args), done.stderr))
    return done.stdout


def make_station(ctl, root):
    music = os.path.join(root, "music")
    os.makedirs(music)
    work = tempfile.mkdtemp()
    songs = [("Aurora Lane", "Night Drive", 220), ("The Fenwicks", "Paper Boats", 330),
             ("Kalima", "Sol de Invierno", 262), ("Northbound", "Harbour Lights", 294),
             ("Mira Okafor", "Late Bloom", 349)]
    for artist, title, freq in songs:
        wav = os.path.join(work, "s.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "7", "sine", str(freq), "gain", "-12"],
                       check=True)
        subprocess.run(["lame", "--quiet", "-b", "64", wav, os.path.join(music, "%s - %s.mp3" % (artist, title))],
                       check=True)
    shutil.rmtree(work)
    run(ctl, station_dir(root), "init", "--demo")
    run(ctl, station_dir(root), "users", "add", "dj", "--cargo", "DJ", stdin=PASSWORD + "\n")
    run(ctl, station_dir(root), "users", "set", "dj", "--flags", "0,1,0,0,0,0,0,0,1")
    run(ctl, station_dir(root), "users", "add", "guest", "--cargo", "Guest", stdin=PASSWORD + "\n")


def station_dir(root):
    return root


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvaroctl", required=True)
    args = parser.parse_args()

    chromium = find_chromium()
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    if not chromium or not os.path.exists(driver_path):
        print("SKIP: Chromium (and chromium-driver) is not installed; the browser test needs them")
        return SKIP
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    root = tempfile.mkdtemp(prefix="kelvaro-browser-")
    air = None
    browser = None
    try:
        make_station(args.kelvaroctl, root)
        port = free_port()
        base = "http://127.0.0.1:%d" % port
        log = open(os.path.join(root, "onair.err"), "w+")
        air = subprocess.Popen([args.kelvaroctl, "--station", root, "onair", "--device", "null", "--user", "dj",
                                "--http", "127.0.0.1:%d" % port],
                               stdout=subprocess.DEVNULL, stderr=log, text=True)
        deadline = time.time() + 20
        while time.time() < deadline:
            log.seek(0)
            if "web server on" in log.read():
                break
            if air.poll() is not None:
                log.seek(0)
                raise RuntimeError("kelvaroctl onair ended: " + log.read())
            time.sleep(0.1)
        else:
            raise RuntimeError("the web server did not start")

        options = webdriver.ChromeOptions()
        for a in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--disable-dev-shm-usage", "--window-size=420,900",
                  "--user-data-dir=" + tempfile.mkdtemp(dir=root)):
            options.add_argument(a)
        options.binary_location = chromium
        browser = webdriver.Chrome(service=Service(driver_path), options=options)
        wait = WebDriverWait(browser, 20)

        def login(user):
            browser.get(base + "/")
            wait.until(lambda d: d.find_element(By.ID, "login-user").is_displayed())
            browser.find_element(By.ID, "login-user").clear()
            browser.find_element(By.ID, "login-user").send_keys(user)
            browser.find_element(By.ID, "login-password").send_keys(PASSWORD)
            browser.find_element(By.ID, "login-submit").click()
            wait.until(lambda d: d.find_element(By.ID, "studio").is_displayed())
            wait.until(lambda d: d.find_element(By.ID, "np-title").text.strip() != "")

        def title():
            return browser.find_element(By.ID, "np-title").text.strip()

        # The DJ: the title follows the air.
        login("dj")
        first = title()
        wait.until(lambda d: title() != first)
        print("on air: %r, then %r" % (first, title()))

        # Next: the row after the one on air goes on air.
        next_button = browser.find_element(By.ID, "btn-next")
        assert next_button.is_displayed(), "the DJ has the Next button"

        def coming():
            rows = browser.find_elements(By.CSS_SELECTOR, "#queue li.row")
            for i, row in enumerate(rows):
                if "onair" in row.get_attribute("class").split() and i + 1 < len(rows):
                    text = rows[i + 1].find_element(By.CSS_SELECTOR, ".text").text
                    return rows[i + 1].get_attribute("data-row"), text.split(" – ")[-1]
            return None, None

        wait.until(lambda d: coming()[0] is not None)
        row, expected = coming()
        before = title()
        next_button.click()
        wait.until(lambda d: title() != before)
        onair = browser.find_element(By.CSS_SELECTOR, "#queue li.row.onair")
        print("after Next: %r (row %s expected %r)" % (title(), onair.get_attribute("data-row"), expected))
        assert onair.get_attribute("data-row") == row or title() == expected, "the next row went on air"
        assert browser.find_element(By.ID, "command-error").text == ""

        browser.find_element(By.ID, "logout").click()
        wait.until(lambda d: d.find_element(By.ID, "login-panel").is_displayed())

        # A guest: no Next button, and the API says 403.
        login("guest")
        assert not browser.find_element(By.ID, "btn-next").is_displayed(), "no Next button for a guest"
        status = browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('/api/v1/session', {credentials: 'same-origin'}).then(r => r.json()).then(s =>
              fetch('/api/v1/next', {method: 'POST', credentials: 'same-origin',
                                     headers: {'X-CSRF-Token': s.csrf}}).then(r => done(r.status)));
        """)
        print("a guest's Next: HTTP %s" % status)
        assert status == 403, "a guest's Next is refused"
        errors = [e for e in browser.get_log("browser")
                  if e["level"] == "SEVERE" and "/api/v1/session" not in e["message"] and "/api/v1/next" not in e["message"]]
        assert not errors, "the page's console: %s" % errors
        print("PASS")
        return 0
    finally:
        if browser:
            browser.quit()
        if air:
            air.terminate()
            try:
                air.wait(15)
            except subprocess.TimeoutExpired:
                air.kill()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
