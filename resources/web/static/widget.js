// The public now-playing widget: artist, title, cover and what comes next, pushed as it changes.
"use strict";
(() => {
  const $ = (id) => document.getElementById(id);
  let T = KELVARO_TEXTS.es;
  let retry = 1000;

  function render(m) {
    $("w-label").textContent = T.nowPlaying;
    $("w-title").textContent = m.on_air ? m.title || m.artist || "" : T.nothingOnAir;
    $("w-artist").textContent = m.on_air && m.title ? m.artist : "";
    $("w-cover").src = m.cover || "/static/icon.svg";
    const next = m.next && !Array.isArray(m.next) ? m.next : null;
    $("w-next").textContent = next ? T.nextUp + ": " + next.artist + " – " + next.title : "";
  }

  function connect() {
    const ws = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/api/v1/ws?view=public");
    ws.onmessage = (event) => {
      let m;
      try {
        m = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      if (m.type === "hello" && m.nowplaying) render(m.nowplaying);
      else if (m.type === "nowplaying") render(m);
    };
    ws.onopen = () => {
      retry = 1000;
    };
    ws.onclose = () => {
      setTimeout(connect, retry);
      retry = Math.min(retry * 2, 30000);
    };
  }

  async function start() {
    try {
      const config = await (await fetch("/api/v1/config", { cache: "no-store" })).json();
      T = KELVARO_TEXTS[config.language] || KELVARO_TEXTS.es;
      const now = await (await fetch("/api/v1/public/nowplaying", { cache: "no-store" })).json();
      render(now);
    } catch (e) {
      // the push brings it once the station answers
    }
    connect();
  }

  document.addEventListener("DOMContentLoaded", start);
})();
