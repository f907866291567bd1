// Page script of scripts/bench/window_list.sh, injected into the test build of the program: lists
// a dropped folder of 1,000 files, rests at the top of the list and then at its bottom (the
// outside script measures the processor time of both), and then times keystrokes in the search
// box until the frame after them. The folder comes through __test_env.
(async function () {
  const invoke = async (name, args) => {
    const r = await window.webkit.messageHandlers.kiv.postMessage({ kind: "command", name, args: JSON.stringify(args || {}) });
    if (r.ok) return r.value;
    throw new Error(name + ": " + r.error);
  };
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const waitFor = async (cond, ms) => {
    const until = performance.now() + ms;
    while (!cond() && performance.now() < until) await sleep(50);
    return cond();
  };
  const rest = 6000; // the outside script measures 5 s of it
  const windows = 3; // rests in a row at each place
  // The listed files, as the counter line says (a long list draws only the rows near view).
  const listed = () => {
    const m = /·\s*(\d+)/.exec(document.querySelector('[data-testid="file-count"]')?.textContent || "");
    return m ? Number(m[1]) : 0;
  };
  // Settled: every row near view has its thumbnail or has been refused one, so nothing is owed.
  const settled = () =>
    Array.from(document.querySelectorAll('[data-testid="file-rows"] [role="listitem"]')).every((row) => {
      const box = row.getBoundingClientRect();
      return box.bottom < -200 || box.top > innerHeight + 200 || row.querySelector("img") ||
        !row.querySelector(".animate-pulse");
    });
  try {
    const [folder] = JSON.parse((await invoke("__test_env")).files);
    await waitFor(() => document.querySelector('[data-testid="app"]'), 10000);
    // Dropped again until the page's drop listener has taken it (a path is listed once).
    for (let i = 0; i < 20 && listed() === 0; i++) {
      window.dispatchEvent(new CustomEvent("kiv:event", { detail: { event: "drag:drop", payload: { paths: [folder] } } }));
      await waitFor(() => listed() > 0, 1500);
    }
    if (!(await waitFor(() => listed() >= 1000, 30000))) throw new Error("listed " + listed() + " files");
    const area = document.querySelector('[data-testid="file-rows"]');
    const report = { files: listed() };
    for (const where of ["top", "bottom"]) {
      area.scrollTop = where === "top" ? 0 : area.scrollHeight;
      report[where + "Settled"] = await waitFor(settled, 20000);
      // The scroll's aftermath (decoding the answered pictures, collecting garbage, the web
      // process releasing the tiles and memory it no longer needs) is not rest yet: it dies away
      // within about 10 s of the scroll.
      await sleep(10000);
      report[where + "Animations"] = document.getAnimations().length;
      for (let i = 0; i < windows; i++) {
        await invoke("__test_ready"); // the outside script measures while the page rests
        await sleep(rest);
      }
    }

    // Keystrokes: type a name's start one character at a time, then take it back again.
    area.scrollTop = 0;
    const box = document.querySelector('[data-testid="file-search"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const afterFrame = () =>
      new Promise((r) =>
        requestAnimationFrame(() => {
          const c = new MessageChannel();
          c.port1.onmessage = r;
          c.port2.postMessage(0);
        }),
      );
    const word = "photo_01";
    const times = [];
    for (let round = 0; round < 3; round++) {
      const texts = [];
      for (let i = 1; i <= word.length; i++) texts.push(word.slice(0, i));
      for (let i = word.length - 1; i >= 0; i--) texts.push(word.slice(0, i));
      for (const text of texts) {
        await afterFrame();
        const start = performance.now();
        setValue.call(box, text);
        box.dispatchEvent(new Event("input", { bubbles: true }));
        await afterFrame();
        times.push(performance.now() - start);
      }
    }
    times.sort((a, b) => a - b);
    report.keys = times.length;
    report.keyMedianMs = Math.round(times[Math.floor(times.length / 2)]);
    report.keyWorstMs = Math.round(times[times.length - 1]);
    await invoke("__test_done", { ok: true, report: "LIST " + JSON.stringify(report) });
  } catch (e) {
    await invoke("__test_done", { ok: false, report: "LIST-FAILED " + String(e) });
  }
})();
