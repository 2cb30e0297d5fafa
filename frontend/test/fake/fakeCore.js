// A scripted stand-in of the native core for the browser tests, installed before any page
// script runs (the same moment the real shell injects its object). Configure it by setting
// window.__PV_FAKE__ in an earlier init script; read window.__calls; push events with
// window.__emit(event, payload).
(() => {
  const cfg = window.__PV_FAKE__ || {};
  const state = {
    crells: (cfg.crells || []).map((c) => ({ ...c })),
    groups: (cfg.groups || []).map((g) => ({ ...g, crells: g.crells.map((c) => ({ ...c })) })),
    setupComplete: cfg.setupComplete !== false,
    specs: cfg.specs || {
      disk_gb: 120,
      os: "linux",
      ram_gb: 16,
      recommended_model: "llama3.2:3b",
      recommended_reason: "fits 16 GB",
      vision_model: "moondream",
    },
    ollama: cfg.ollama || { running: false, models: [] },
    connections: (cfg.connections || []).map((c) => ({ ...c })),
    processing: (cfg.processing || [false]).slice(),
    replay: (cfg.replay || []).slice(),
    frames: 0,
    sessionOpen: false,
  };
  const calls = [];
  const handlers = [];
  const listening = new Set();
  const frameCache = new Map();

  function frameData(i) {
    if (frameCache.has(i)) return frameCache.get(i);
    const c = document.createElement("canvas");
    c.width = 1280;
    c.height = 720;
    const g = c.getContext("2d");
    g.fillStyle = (cfg.frameColors && cfg.frameColors[i]) || "#ffffff";
    g.fillRect(0, 0, 1280, 720);
    const url = c.toDataURL("image/jpeg", 0.9);
    frameCache.set(i, url);
    return url;
  }

  const commands = {
    load_crells: () => state.crells,
    get_task_groups: () => state.groups,
    get_system_specs: () => state.specs,
    is_setup_complete: () => state.setupComplete,
    mark_setup_complete: () => {
      state.setupComplete = true;
      return null;
    },
    send_ping: () => null,
    start_session: () => {
      state.sessionOpen = true;
      state.frames = 0;
      return null;
    },
    show_recorder_window: () => null,
    hide_recorder_window: () => null,
    capture_frame: () => ++state.frames,
    stop_session: (a) => {
      if (!state.sessionOpen) throw "No active session";
      state.sessionOpen = false;
      const crell = {
        id: "c" + (state.crells.length + 1),
        title: a.title || "Task — 05 Mar 2025 14:30",
        date: "05 Mar 2025, 14:30",
        screenshots_count: state.frames,
        session_dir: "/data/sessions/s" + (state.crells.length + 1),
      };
      state.crells.unshift(crell);
      return crell;
    },
    get_processing_status: () => (state.processing.length > 1 ? state.processing.shift() : state.processing[0]),
    delete_crell: (a) => {
      state.crells = state.crells.filter((c) => c.id !== a.id);
      state.groups = state.groups
        .map((g) => ({ ...g, crells: g.crells.filter((c) => c.id !== a.id) }))
        .filter((g) => g.crells.length > 0);
      return null;
    },
    delete_pattern_group: () => null,
    start_replay: () => null,
    get_replay_status: () =>
      state.replay.length > 1
        ? state.replay.shift()
        : state.replay[0] || { running: false, current_step: 0, total_steps: 0, current_action: "", error: null },
    stop_replay: () => null,
    check_ollama: () => state.ollama,
    load_ai_connections: () => state.connections,
    save_ai_connections: (a) => {
      state.connections = a.connections;
      return null;
    },
    install_ollama: () => null,
    pull_ollama_model: () => null,
    get_frame: (a) => frameData(a.frameIndex),
    get_events_for_frame: (a) => (cfg.events && cfg.events[a.frameIndex]) || [],
    get_frame_description: (a) => (cfg.descriptions && cfg.descriptions[a.frameIndex]) || "",
    save_annotations: () => null,
    load_annotations: (a) => (cfg.annotations && cfg.annotations[a.sessionDir]) || null,
    get_capture_size: () => cfg.captureSize || null,
    stop_recording_from_overlay: () => null,
    "shell:event.listen": (a) => {
      listening.add(a.event + "#" + a.id);
      return null;
    },
    "shell:event.unlisten": (a) => {
      listening.delete(a.event + "#" + a.id);
      return null;
    },
    "shell:updater.check": () => cfg.update || null,
    "shell:updater.download": () => null,
    "shell:window.start_dragging": () => null,
  };

  const shell = Object.freeze({
    invoke(cmd, args) {
      calls.push({ cmd, args: args === undefined ? null : JSON.parse(JSON.stringify(args)), at: Date.now() });
      const delay = (cfg.delay && cfg.delay[cmd]) || 0;
      return new Promise((resolve) => {
        const answer = () => {
          const fail = cfg.fail && cfg.fail[cmd];
          if (fail) return resolve(JSON.stringify({ err: fail }));
          const body = commands[cmd];
          if (!body) return resolve(JSON.stringify({ err: "Command " + cmd + " not found" }));
          try {
            const v = body(args || {});
            resolve(JSON.stringify({ ok: v === undefined ? null : v }));
          } catch (e) {
            resolve(JSON.stringify({ err: String(e) }));
          }
        };
        if (delay > 0) setTimeout(answer, delay);
        else queueMicrotask(answer);
      });
    },
    onEvent(fn) {
      handlers.push(fn);
    },
    _emit(event, payload) {
      for (const fn of handlers) fn(event, payload);
    },
  });

  Object.defineProperty(window, "__PV_SHELL__", { value: shell, writable: false, configurable: false });
  window.__calls = calls;
  window.__listening = listening;
  window.__fakeState = state;
  window.__emit = (event, payload) => shell._emit(event, payload);
})();
