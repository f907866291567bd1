// Drives the real program from inside its page (injected by the test build only, after the page
// side of the bridge, support/page.js) and reports every check through __test_done. Steps that need a fresh document reload the page and keep
// their place and results in sessionStorage.
(async function () {
  const { invoke, service } = page;
  // What a promise settles with; a refused call as the host's text.
  const refusal = async (promise) => {
    try {
      return { resolved: await promise };
    } catch (e) {
      return { rejected: e instanceof page.Refusal ? e.message : e };
    }
  };
  const waitFor = async (cond, ms) => {
    const until = Date.now() + ms;
    while (!cond() && Date.now() < until) await new Promise((r) => setTimeout(r, 20));
    return cond();
  };

  const results = JSON.parse(sessionStorage.getItem("kiv-test-results") || "[]");
  const check = (name, actual, expected) => {
    const ok = JSON.stringify(actual) === JSON.stringify(expected);
    results.push({ name, ok, actual, expected });
  };
  const finish = async () => {
    const lines = results.map((r) =>
      (r.ok ? "ok   " : "FAIL ") + r.name + (r.ok ? "" : "\n       got      " + JSON.stringify(r.actual) + "\n       expected " + JSON.stringify(r.expected)));
    await invoke("__test_done", { ok: results.length > 0 && results.every((r) => r.ok), report: lines.join("\n") });
  };
  const next = (step, settings) => {
    sessionStorage.setItem("kiv-test-results", JSON.stringify(results));
    sessionStorage.setItem("kiv-test-step", step);
    if (settings === null) localStorage.removeItem("kiv.settings.v1");
    else localStorage.setItem("kiv.settings.v1", settings);
    location.reload();
  };
  const root = document.documentElement;
  const background = () => getComputedStyle(root).backgroundColor;

  try {
    const { phase } = await invoke("__test_env");

    if (phase === "restart") {
      check("local storage survives a restart", localStorage.getItem("kiv.test.persist"), "kept across runs");
      return await finish();
    }

    const step = sessionStorage.getItem("kiv-test-step") || "start";
    if (step === "start") {
      // Events sent from another thread before the page existed wait for the subscription.
      const early = [];
      window.addEventListener("kiv:event", (e) => { if (e.detail.event === "test:early") early.push(e.detail.payload.n); });
      await service("event.listen", { event: "test:early" });
      await waitFor(() => early.length >= 3, 3000);
      check("events sent before the page was ready arrive in order", early, [1, 2, 3]);

      const burst = [];
      window.addEventListener("kiv:event", (e) => { if (e.detail.event === "test:burst") burst.push(e.detail.payload.n); });
      await service("event.listen", { event: "test:burst" });
      await invoke("__test_emit", { event: "test:burst", count: 40 });
      check("events from a worker thread arrive in order, before the answer sent after them", burst, Array.from({ length: 40 }, (_, i) => i));
      burst.length = 0;
      const padded = await invoke("__test_emit", { event: "test:burst", count: 40, pad: 100000 });
      check("events arrive before a big answer sent after them", [burst.length, padded.length], [40, 100000]);
      // Answers resolve in the order the host sent them, a fetched one in its place.
      const order = [];
      await Promise.all([
        invoke("__test_emit", { event: "test:burst", count: 1, pad: 200000 }).then(() => order.push("big")),
        invoke("__test_emit", { event: "test:burst", count: 1 }).then(() => order.push("small")),
      ]);
      check("a small answer sent after a big one resolves after it", order, ["big", "small"]);

      check("title", document.title, "Corvela — Image Resizer");
      check("language", root.lang, "ko");
      check("ping_core", await invoke("ping_core"), { version: kivVersion, greeting: "kiv-core is alive ✓" });
      // A long preview runs on a worker: a quick command and events are answered meanwhile.
      const photo = await invoke("__test_make_photo", { width: 2400, height: 1600 });
      let previewDone = false;
      const preview = invoke("preview_pipeline", { path: photo, maxEdge: 2048,
        pipeline: { resize: { mode: { kind: "scale", factor: 1 } }, effects: { color: { sharpen: 80 } } } })
        .then((v) => { previewDone = true; return v; });
      const quick = await invoke("ping_core");
      const quickFirst = !previewDone;
      const during = [];
      window.addEventListener("kiv:event", (e) => { if (e.detail.event === "test:during") during.push(previewDone); });
      await service("event.listen", { event: "test:during" });
      await invoke("__test_emit", { event: "test:during", count: 1 });
      await waitFor(() => during.length >= 1, 3000);
      check("ping_core and an event are answered while a long preview runs", [quick.version, quickFirst, during], [kivVersion, true, [false]]);
      check("the long preview answers after them", String(await preview).startsWith("data:image/png;base64,"), true);
      // Answers keep the backend's key order, down to nested records.
      const presets = await invoke("list_presets");
      check("answer keys in the backend's order",
        [Object.keys(presets[0]), Object.keys(presets[0].resize), Object.keys(presets[0].save), Object.keys(presets[8].effects)],
        [["name", "description", "resize", "effects", "save"], ["mode", "filter", "no_upscale"],
         ["format", "quality", "png_compression", "target_size_kb"], ["color", "round_radius", "text_watermark", "image_watermark"]]);
      // Big answers, a list and an error text alike, reach the page whole and exact.
      const one = await invoke("make_files", { paths: [photo] });
      const many = await invoke("make_files", { paths: Array(3000).fill(photo) });
      check("a big answer arrives whole, keys in order",
        [many.length, many.every((f) => JSON.stringify(f) === JSON.stringify(one[0])), Object.keys(many[2999])],
        [3000, true, Object.keys(one[0])]);
      const longName = "명령\u2028" + "가".repeat(40000) + "\"</script>✓";
      check("a big error text arrives exact", await refusal(invoke(longName)), { rejected: "command " + longName + " not found" });
      // Argument texts longer than 64 Ki characters go ahead through the program's scheme and
      // arrive exact; a service refuses one unread, and a call may name only a text it sent.
      const odd = "가\u2028\"</script>✓\\";
      const farPath = "/nonexistent/" + odd.repeat(12000);
      const longArguments = [
        ["a long argument arrives exact", invoke("scan_folder", { path: farPath, recursive: false }), { rejected: "path does not exist: " + farPath }],
        ["an unknown command's long argument", invoke("no_such_command", { text: odd.repeat(12000) }), { rejected: "command no_such_command not found" }],
        ["a service's long argument", service("dialog.message", { message: "가".repeat(70000) }), { rejected: "invalid arguments: longer than 65536 bytes" }],
        ["a text the page never sent", invoke("ping_core", "/__args/999"), { rejected: "the arguments could not be read" }],
      ];
      for (const [name, call, expected] of longArguments) check(name, await refusal(call), expected);
      check("unknown command", await refusal(invoke("no_such_command")), { rejected: "command no_such_command not found" });
      check("arguments that are not JSON", await refusal(invoke("ping_core", "{oops")).then((r) => String(r.rejected).startsWith("invalid arguments: ")), true);
      check("arguments that are not an object", await refusal(invoke("ping_core", "[1]")), { rejected: "invalid arguments: expected a JSON object" });
      check("window.show is not granted", await refusal(service("window.show")),
        { rejected: 'permission denied: window.show is not granted to window "main"' });
      check("fs.write_file is not granted", await refusal(service("fs.write_file", { path: "/tmp/x" })),
        { rejected: 'permission denied: fs.write_file is not granted to window "main"' });
      check("granted window read", await service("window.title"), "Corvela — Image Resizer");
      check("the setup hook showed the window", await service("window.is_visible"), true);
      check("window size", [window.innerWidth, window.innerHeight], [1280, 820]);
      check("file-system scope is empty", await refusal(service("fs.read_text_file", { path: "/etc/hostname" })),
        { rejected: "path not allowed by the file-system scope: /etc/hostname" });
      check("shell refuses a file URL", await refusal(service("shell.open", { path: "file:///etc/passwd" })),
        { rejected: "the target is not allowed to be opened: file:///etc/passwd" });
      check("shell refuses a plain path", await refusal(service("shell.open", { path: "/etc/passwd" })),
        { rejected: "the target is not allowed to be opened: /etc/passwd" });
      check("shell opens https", await refusal(service("shell.open", { path: "https://example.com/corvela" })), { resolved: null });
      check("shell opens mailto", await refusal(service("shell.open", { path: "mailto:contact@quellorn.dev" })), { resolved: null });
      // Links that open a new browsing context go to the shell service; others stay put.
      for (const [href, target] of [["https://example.com/link", "_blank"], ["file:///etc/passwd", "_blank"], ["https://example.com/same", ""]]) {
        const a = document.createElement("a");
        a.href = href;
        a.target = target;
        a.textContent = "link";
        document.body.appendChild(a);
        a.addEventListener("click", (e) => { if (!target) e.preventDefault(); });
        a.click();
        a.remove();
      }
      // The page script's message went out before this one, and the host answers in order.
      check("only allowed targets reached the opener", await invoke("__test_shell_log"),
        ["https://example.com/corvela", "mailto:contact@quellorn.dev", "https://example.com/link"]);

      const page = await fetch("/index.html");
      check("page served with its type", [page.status, page.headers.get("content-type")], [200, "text/html; charset=utf-8"]);
      const script = document.querySelector('script[type="module"]').getAttribute("src");
      const bundle = await fetch(script);
      check("bundle served with its type", [bundle.status, bundle.headers.get("content-type")], [200, "text/javascript; charset=utf-8"]);
      check("anything else is 404", (await fetch("/missing.js")).status, 404);
      const policy = page.headers.get("content-security-policy") || "";
      check("the page's policy allows its own files only", policy.replace(/'sha256-[A-Za-z0-9+/]+=*'/g, "'sha256-…'"),
        "default-src 'none'; script-src 'self' 'sha256-…'; style-src 'self' 'sha256-…'; img-src 'self' data:; " +
        "font-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");

      // Nothing leaves for another host, not even this machine's own.
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
      const fetched = await refusal(fetch("http://127.0.0.1:9/steal?x=1"));
      check("a fetch to 127.0.0.1 is blocked", String(fetched.rejected && fetched.rejected.name), "TypeError");
      const image = (src) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve("loaded");
        img.onerror = () => resolve("blocked");
        img.src = src;
      });
      check("an image from 127.0.0.1 is blocked", await image("http://127.0.0.1:9/pixel.png"), "blocked");
      check("a data: image loads", await image("data:image/gif;base64,R0lGODlhAQABAAAAACw="), "loaded");
      await waitFor(() => violations.length >= 2, 3000);
      check("the policy reports what it blocked", violations.slice().sort(), ["connect-src", "img-src"]);

      // Frames: no frame document loads, of our own origin or any other, so none reaches the
      // bridge (a srcdoc document, sandboxed or not, is refused by the window).
      const frameEvents = [];
      window.addEventListener("kiv:event", (e) => { if (e.detail.event.startsWith("test:frame")) frameEvents.push(e.detail.event); });
      await service("event.listen", { event: "test:frame" });
      await service("event.listen", { event: "test:frame-after" });
      const poster = "<script>window.webkit.messageHandlers.kiv.postMessage({kind:'command',name:'__test_emit'," +
        "args:JSON.stringify({event:'test:frame',count:1})})<\/script>";
      const frames = [{ src: "data:text/html," + encodeURIComponent(poster) }, { src: "https://example.com/" },
        { src: "/index.html" }, { srcdoc: poster }, { srcdoc: poster, sandbox: "allow-scripts" }];
      let loaded = 0;
      for (const { src, srcdoc, sandbox } of frames) {
        const f = document.createElement("iframe");
        f.addEventListener("load", () => loaded++);
        if (sandbox) f.setAttribute("sandbox", sandbox);
        if (src) f.src = src;
        else f.srcdoc = srcdoc;
        document.body.appendChild(f);
      }
      await waitFor(() => loaded >= frames.length, 3000);
      await invoke("__test_emit", { event: "test:frame-after", count: 1 });
      await waitFor(() => frameEvents.includes("test:frame-after"), 3000);
      check("no frame reaches the bridge", frameEvents, ["test:frame-after"]);
      check("a srcdoc document does not load", document.querySelectorAll("iframe")[3].contentDocument.body.innerHTML, "");
      document.querySelectorAll("iframe").forEach((f) => f.remove());

      check("no global object of the bridge", Object.keys(window).filter((k) => /kiv|bridge|ipc/i.test(k)), []);
      check("bundle mounted into #root", await waitFor(() => document.getElementById("root").childElementCount > 0, 3000), true);

      localStorage.setItem("kiv.test.persist", "kept across runs");
      return next("light", JSON.stringify({ theme: "light", language: "ko" }));
    }
    if (step === "light") {
      check("stored light theme: class", root.classList.contains("dark"), false);
      check("stored light theme: background", background(), "rgb(244, 246, 250)");
      return next("not-json", "{theme: dark");
    }
    if (step === "not-json") {
      check("stored text that is not JSON: light", root.classList.contains("dark"), false);
      return next("system", JSON.stringify([1, 2]));
    }
    if (step === "system") {
      const dark = matchMedia("(prefers-color-scheme: dark)").matches;
      check("a stored list follows the system scheme", root.classList.contains("dark"), dark);
      return next("dark", JSON.stringify({ theme: "dark" }));
    }
    if (step === "dark") {
      check("stored dark theme: class", root.classList.contains("dark"), true);
      check("stored dark theme: background", background(), "rgb(14, 17, 23)");
      // The window as a user of the dark theme sees it, for the screenshot.
      await waitFor(() => document.querySelector('[data-testid="ping"]')?.textContent.includes("alive"), 3000);
      await new Promise((r) => setTimeout(r, 250));
      return await finish();
    }
    check("unknown step", step, "a known step");
    await finish();
  } catch (e) {
    check("the script ran to its end", String(e && e.stack ? e.stack : e), "no exception");
    await finish();
  }
})();
