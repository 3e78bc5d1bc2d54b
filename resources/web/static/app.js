// The remote studio page: logs in, follows the air over the WebSocket and sends the commands the
// user may give. No outside scripts; the server refuses anything the user may not do anyway.
"use strict";
(() => {
  const $ = (id) => document.getElementById(id);
  let T = KELVARO_TEXTS.es;
  let session = null;
  let ws = null;
  let wsRetry = 1000;
  let np = null;
  let npReceived = 0;
  let status = null;
  let queue = [];
  let skew = 0; // station time minus this browser's
  let asRunTimer = 0;
  let dragged = null;

  function fmt(text, ...args) {
    return text.replace(/\{(\d)\}/g, (m, i) => String(args[Number(i)]));
  }

  function clockText(seconds) {
    if (seconds === null || seconds === undefined || seconds < 0) return "--:--";
    const s = Math.floor(seconds);
    return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
  }

  function timeOf(iso) {
    return iso ? iso.substring(11, 19) : "";
  }

  async function api(method, path, body) {
    const headers = {};
    if (body !== undefined) headers["Content-Type"] = "application/json";
    if (method === "POST" && session && session.csrf) headers["X-CSRF-Token"] = session.csrf;
    let response;
    try {
      response = await fetch("/api/v1/" + path, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
        credentials: "same-origin",
        cache: "no-store",
      });
    } catch (e) {
      return { status: 0, data: {}, headers: new Headers() };
    }
    let data = {};
    try {
      data = await response.json();
    } catch (e) {
      data = {};
    }
    return { status: response.status, data, headers: response.headers };
  }

  function applyTexts() {
    document.querySelectorAll("[data-t]").forEach((e) => {
      e.textContent = T[e.dataset.t] || "";
    });
    $("search-text").placeholder = T.search;
    $("message-text").placeholder = T.message;
  }

  function may(permission) {
    return !!(session && session.permissions && session.permissions[permission]);
  }

  function show(id, visible) {
    $(id).hidden = !visible;
  }

  // --- logging in and out ---

  function showLogin() {
    session = null;
    if (ws) {
      ws.onclose = null;
      ws.close();
      ws = null;
    }
    show("studio", false);
    show("login-panel", true);
    show("who", false);
    show("logout", false);
    show("banner", false);
    $("login-user").focus();
  }

  function loggedIn(data) {
    session = data;
    show("login-panel", false);
    show("studio", true);
    $("who").textContent = data.user + (data.cargo ? " · " + data.cargo : "");
    show("who", true);
    show("logout", true);
    $("login-password").value = "";
    $("embed").textContent =
      '<iframe src="' + location.origin + '/widget" width="380" height="110" ' +
      'style="border:0;overflow:hidden" title="Kelvaro"></iframe>';
    showControls();
    connect();
    loadAsRun();
  }

  async function login(event) {
    event.preventDefault();
    $("login-error").textContent = "";
    $("login-submit").disabled = true;
    const r = await api("POST", "login", { user: $("login-user").value, password: $("login-password").value });
    $("login-submit").disabled = false;
    if (r.status === 200) return loggedIn(r.data);
    if (r.status === 401) $("login-error").textContent = T.wrongLogin;
    else if (r.status === 429) $("login-error").textContent = fmt(T.tooMany, r.headers.get("Retry-After") || "?");
    else $("login-error").textContent = T.loginFailed;
  }

  async function logout() {
    await api("POST", "logout");
    showLogin();
  }

  // --- the air ---

  function connect() {
    if (!session) return;
    const url = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/api/v1/ws";
    ws = new WebSocket(url);
    ws.onopen = () => {
      wsRetry = 1000;
      show("banner", false);
      ws.send(JSON.stringify({ levels: true }));
    };
    ws.onmessage = (event) => {
      let m;
      try {
        m = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      received(m);
    };
    ws.onclose = async () => {
      ws = null;
      if (!session) return;
      $("banner").textContent = T.connectionLost;
      show("banner", true);
      const r = await api("GET", "session");
      if (r.status === 401) return showLogin();
      setTimeout(connect, wsRetry);
      wsRetry = Math.min(wsRetry * 2, 15000);
    };
  }

  function received(m) {
    switch (m.type) {
      case "hello":
        if (m.status) renderStatus(m.status);
        if (m.queue) renderQueue(m.queue);
        if (m.schedule) renderSchedule(m.schedule);
        if (m.nowplaying) renderNowPlaying(m.nowplaying);
        break;
      case "nowplaying":
        renderNowPlaying(m);
        break;
      case "queue":
        renderQueue(m);
        break;
      case "status":
        renderStatus(m);
        break;
      case "schedule":
        renderSchedule(m);
        break;
      case "levels":
        $("meter-left").style.width = Math.round(m.left * 100) + "%";
        $("meter-right").style.width = Math.round(m.right * 100) + "%";
        break;
    }
  }

  function renderNowPlaying(data) {
    const changed = !np || np.item !== data.item;
    np = data;
    npReceived = performance.now();
    const title = data.on_air ? data.title || data.artist || "" : T.nothingOnAir;
    $("np-title").textContent = title;
    $("np-artist").textContent = data.on_air && data.title ? data.artist : "";
    $("np-kind").textContent = data.on_air && data.kind ? T.kind[data.kind] || data.kind : "";
    if (data.cover) {
      $("np-cover").src = data.cover;
      show("np-cover", true);
    } else {
      show("np-cover", false);
    }
    if (changed) {
      clearTimeout(asRunTimer);
      asRunTimer = setTimeout(loadAsRun, 1500);
    }
    tick();
  }

  function renderStatus(s) {
    status = s;
    if (s.time) skew = Date.parse(s.time) - Date.now();
    const manual = s.music && s.music.mode === "manual";
    $("mode").textContent = manual ? T.manual : T.automatic;
    $("mode").classList.toggle("manual", manual);
    const onAir = !!s.on_air;
    $("onair").textContent = onAir ? T.onAirNow : T.offAir;
    $("onair").classList.toggle("live", onAir);
    let line = "";
    if (s.stream && s.stream.on) {
      line = T.stream + ": " + (s.stream.connected ? T.connected : T.disconnected);
      if (s.listeners !== null && s.listeners !== undefined) line += " · " + s.listeners + " " + T.listeners;
    }
    $("status-line").textContent = line;
    showControls();
    if (queue.length) renderQueue({ rows: queue, manual });
  }

  function manualMode() {
    return !!(status && status.music && status.music.mode === "manual");
  }

  function showControls() {
    const music = may("music");
    const manual = manualMode();
    show("btn-next", music);
    show("btn-stop", music);
    show("btn-fade", music && manual);
    show("btn-play", music && manual);
    show("btn-mode", music && may("auto_manual"));
    $("btn-mode").textContent = manual ? T.automatic : T.manual;
    show("btn-break", may("commercials"));
    show("drag-hint", music);
    const quick = !!(status && status.quickplay);
    show("quickplay-card", quick);
    if (quick && !$("slots").childElementCount) {
      for (let i = 1; i <= 10; ++i) {
        const b = document.createElement("button");
        b.textContent = T.slot + " " + i;
        b.addEventListener("click", () => command("quickplay", { slot: i }));
        $("slots").appendChild(b);
      }
    }
  }

  function renderQueue(q) {
    queue = q.rows || [];
    const editable = may("music") && manualMode();
    const list = $("queue");
    list.textContent = "";
    queue.forEach((row, index) => {
      const li = document.createElement("li");
      li.dataset.row = row.row;
      li.className = "row " + row.kind + (row.on_air ? " onair" : "");
      const out = document.createElement("span");
      out.className = "out";
      out.textContent = row.out || "";
      const text = document.createElement("span");
      text.className = "text";
      text.textContent = row.title ? row.artist + " – " + row.title : row.artist;
      const length = document.createElement("span");
      length.className = "length";
      length.textContent = row.length !== null ? clockText(row.length) : "";
      li.append(out, text, length);
      if (editable && !row.on_air) {
        li.draggable = true;
        li.addEventListener("dragstart", (e) => {
          dragged = row.row;
          e.dataTransfer.effectAllowed = "move";
          e.dataTransfer.setData("text/plain", String(row.row));
        });
        li.addEventListener("dragover", (e) => {
          e.preventDefault();
          li.classList.add("target");
        });
        li.addEventListener("dragleave", () => li.classList.remove("target"));
        li.addEventListener("drop", (e) => {
          e.preventDefault();
          li.classList.remove("target");
          if (dragged !== null && dragged !== row.row) command("queue/move", { row: dragged, before: row.row });
          dragged = null;
        });
        const tools = document.createElement("span");
        tools.className = "tools";
        const before = index > 0 ? queue[index - 1] : null;
        const after2 = index + 2 < queue.length ? queue[index + 2] : null;
        if (before && !before.on_air) tools.append(tool("▲", T.up, () => command("queue/move", { row: row.row, before: before.row })));
        if (index + 1 < queue.length)
          tools.append(tool("▼", T.down, () => command("queue/move", { row: row.row, before: after2 ? after2.row : null })));
        tools.append(tool("✕", T.remove, () => command("queue/remove", { row: row.row })));
        li.append(tools);
      }
      list.appendChild(li);
    });
  }

  function tool(symbol, label, action) {
    const b = document.createElement("button");
    b.className = "tool";
    b.textContent = symbol;
    b.title = label;
    b.setAttribute("aria-label", label);
    b.addEventListener("click", action);
    return b;
  }

  function renderSchedule(s) {
    $("next-break").textContent = s.next ? T.nextBreak + ": " + s.next.time : s.open ? T.noBreak : "";
    const list = $("schedule");
    list.textContent = "";
    // The blocks from the last one aired on, a dozen at most.
    const blocks = s.blocks || [];
    let first = blocks.findIndex((b) => b.status !== "past");
    if (first < 0) first = blocks.length;
    blocks.slice(Math.max(0, first - 1), Math.max(0, first - 1) + 12).forEach((b) => {
      const li = document.createElement("li");
      li.className = "block " + b.status;
      li.textContent = b.time + " · " + b.commercials.map((c) => c.name).join(", ");
      list.appendChild(li);
    });
    show("schedule-card", !!s.open);
  }

  async function loadAsRun() {
    const r = await api("GET", "asrun");
    if (r.status !== 200) return;
    const body = $("asrun");
    body.textContent = "";
    r.data.items
      .slice()
      .reverse()
      .slice(0, 200)
      .forEach((item) => {
        const tr = document.createElement("tr");
        for (const text of [timeOf(item.start), item.artist, item.title]) {
          const td = document.createElement("td");
          td.textContent = text || "";
          tr.appendChild(td);
        }
        body.appendChild(tr);
      });
  }

  async function command(path, body) {
    $("command-error").textContent = "";
    const r = await api("POST", path, body);
    if (r.status === 401) return showLogin();
    if (r.status !== 200) $("command-error").textContent = (r.status === 403 ? T.refused + ": " : "") + (r.data.error || r.status);
    return r;
  }

  async function search(event) {
    event.preventDefault();
    const text = $("search-text").value.trim();
    if (!text) return;
    const r = await api("GET", "library?q=" + encodeURIComponent(text) + "&limit=50");
    const list = $("results");
    list.textContent = "";
    if (r.status !== 200) return;
    r.data.results.forEach((a) => {
      const li = document.createElement("li");
      const span = document.createElement("span");
      span.textContent = (a.title ? a.artist + " – " + a.title : a.artist) + " (" + clockText(a.length) + ")";
      li.appendChild(span);
      if (may("music") && (a.kind === "music" || a.kind === "jingle")) {
        const b = document.createElement("button");
        b.textContent = T.putNext;
        b.addEventListener("click", () => command("queue/insert", { server: a.server, genre: a.genre, id: a.id }));
        li.appendChild(b);
      }
      list.appendChild(li);
    });
  }

  async function sendMessage(event) {
    event.preventDefault();
    const text = $("message-text").value.trim();
    if (!text) return;
    const r = await command("message", { text });
    if (r && r.status === 200) $("message-text").value = "";
  }

  // The moving parts: the progress of the item on air and the station's clock.
  function tick() {
    const now = new Date(Date.now() + skew);
    $("clock").textContent = now.toTimeString().substring(0, 8);
    if (!np || !np.on_air) {
      $("np-bar").style.width = "0%";
      $("np-position").textContent = "";
      $("np-left").textContent = "";
      return;
    }
    let position = np.position;
    if (position !== null && np.playing) position += (performance.now() - npReceived) / 1000;
    if (np.length !== null && position !== null) position = Math.min(position, np.length);
    $("np-position").textContent = clockText(position);
    $("np-left").textContent = np.length !== null && position !== null ? clockText(np.length - position) : "--:--";
    $("np-bar").style.width = np.length ? Math.min(100, (100 * position) / np.length).toFixed(1) + "%" : "0%";
  }

  async function start() {
    const config = await api("GET", "config");
    T = KELVARO_TEXTS[config.data.language] || KELVARO_TEXTS.es;
    document.documentElement.lang = config.data.language || "es";
    applyTexts();
    $("login-form").addEventListener("submit", login);
    $("logout").addEventListener("click", logout);
    $("btn-next").addEventListener("click", () => command("next"));
    $("btn-fade").addEventListener("click", () => command("fade"));
    $("btn-play").addEventListener("click", () => command("play"));
    $("btn-stop").addEventListener("click", () => command("stop"));
    $("btn-mode").addEventListener("click", () => command("mode", { mode: manualMode() ? "automatic" : "manual" }));
    $("btn-break").addEventListener("click", () => command("break"));
    $("search-form").addEventListener("submit", search);
    $("message-form").addEventListener("submit", sendMessage);
    $("queue").addEventListener("dragover", (e) => e.preventDefault());
    $("queue").addEventListener("drop", (e) => {
      if (e.target === $("queue") && dragged !== null) command("queue/move", { row: dragged, before: null });
      dragged = null;
    });
    setInterval(tick, 200);
    const s = await api("GET", "session");
    if (s.status === 200 && s.data.csrf) loggedIn(s.data);
    else showLogin();
  }

  document.addEventListener("DOMContentLoaded", start);
})();
