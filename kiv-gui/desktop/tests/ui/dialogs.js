// The dialogs in the real window with the real backend, under the runner's private HOME: help
// opens on its first section and closes on "?" and Escape; a setting changed in the dialog is
// stored and the reset (answered yes) stores the defaults; the command-line tab registers the
// command names with a stand-in tool, switches the context menu on and off and removes the names
// again. After each step the outside script (dialogs.sh) looks at the files the backend changed
// and answers through an empty image file that the page finds with scan_folder.
scenario(async (ui) => {
  const $ = (sel, root = document) => root.querySelector(sel);
  const $$ = (sel, root = document) => Array.from(root.querySelectorAll(sel));
  const withText = (sel, text, root = document) => $$(sel, root).find((e) => e.textContent.trim() === text);
  const press = (key, target = document.body) =>
    target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  const type = (input, text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const stored = () => localStorage.getItem("kiv.settings.v1");

  ui.check("the working screen mounted", Boolean(await ui.waitFor(() => $('[data-testid="settings-button"]'), 10000)), true);
  const firstStatus = await ui.invoke("cli_status");
  const home = firstStatus.bin_dir.replace(/\/\.kiv\/bin$/, "");
  const bin = `${home}/.kiv/bin`;

  // The outside script takes its next look at the files; its verdict comes back as a file name.
  const outsideVerdict = async (n) => {
    await ui.outside();
    const until = Date.now() + 15000;
    while (Date.now() < until) {
      try {
        const seen = (await ui.invoke("scan_folder", { path: `${home}/ack`, recursive: false })).map((f) => f.name);
        const hit = seen.find((name) => name.startsWith(`${n}-`));
        if (hit) return hit.slice(n.length + 1, -".png".length);
      } catch {
        // the folder is not there yet
      }
      await ui.sleep(50);
    }
    return "no answer";
  };

  // ---- help --------------------------------------------------------------------------------
  ui.click($('[data-testid="help-button"]'));
  const help = await ui.waitFor(() => $('[role="dialog"][aria-label="도움말"]'));
  ui.check("help opens on the quick start", help && $("h2", help).textContent, "🚀빠른 시작");
  ui.check("help's five sections", $$("nav button", help).map((b) => b.textContent), ["🚀빠른 시작", "⭐주요 기능", "⌨️단축키", "💡자주 묻는 질문", "👤개발자"]);
  ui.click(withText("nav button", "💡자주 묻는 질문", help));
  ui.click(await ui.waitFor(() => $("summary", help)));
  await ui.waitFor(() => $("details", help).open);
  ui.check("a click inside, on a question, keeps help open", [Boolean($('[role="dialog"][aria-label="도움말"]')), $("details", help).open], [true, true]);
  press("?");
  ui.check("? closes help", await ui.waitFor(() => !$('[role="dialog"][aria-label="도움말"]')), true);
  press("?");
  const again = await ui.waitFor(() => $('[role="dialog"][aria-label="도움말"]'));
  ui.check("? opens it again on the quick start", again && $("h2", again).textContent, "🚀빠른 시작");
  press("Escape");
  ui.check("Escape closes help", await ui.waitFor(() => !$('[role="dialog"][aria-label="도움말"]')), true);

  // ---- settings: a change is stored, the reset stores the defaults ---------------------------
  ui.click($('[data-testid="settings-button"]'));
  const dialog = await ui.waitFor(() => $('[role="dialog"][aria-label="설정"]'));
  ui.check("settings open on the general tab", dialog && $("h2", dialog).textContent, "일반");
  const sound = $$("button[aria-pressed]", dialog).find((b) => b.parentElement.textContent.includes("완료 시 알림음"));
  ui.click(sound);
  type($('input[placeholder="_resized"]', dialog), "_small");
  await ui.waitFor(() => sound.getAttribute("aria-pressed") === "true");
  ui.check("a switch and the suffix box store at once", [JSON.parse(stored()).soundOnDone, JSON.parse(stored()).defaultSuffix], [true, "_small"]);
  await ui.invoke("__test_answer_dialogs", { confirm: [true] });
  ui.click(withText("button", "기본값으로 초기화", dialog));
  const defaults =
    '{"theme":"system","defaultOutputDir":null,"defaultSuffix":"_resized","overwriteExisting":false,' +
    '"preserveStructure":true,"openOutputAfterDone":false,"previewQuality":"balanced","thumbnailSize":160,' +
    '"useGpuPreview":false,"autoOrient":true,"stripExif":false,"soundOnDone":false,"numThreads":0,' +
    '"defaultFormat":"jpeg","defaultQuality":85,"language":"ko"}';
  ui.check("the reset, answered yes, stores exactly the defaults", await ui.waitFor(() => stored() === defaults), true);
  ui.check("the reset asked its question", (await ui.invoke("__test_dialog_log")).map((d) => [d.kind, d.message]), [["confirm", "모든 설정을 기본값으로 되돌릴까요?"]]);

  // ---- the command-line tab --------------------------------------------------------------------
  ui.check("outside: the stand-in tool is placed, nothing else yet", await outsideVerdict("s0"), "ok");
  ui.click(withText('[role="tab"]', "CLI 통합", dialog));
  const binBox = await ui.waitFor(() => $('[data-testid="cli-bin-dir"]', dialog));
  ui.check("the tool folder under the private HOME", await ui.waitFor(() => binBox.textContent === bin), true);
  const status = await ui.invoke("cli_status");
  ui.check("the backend sees the stand-in as the command kiv", status.installed, ["kiv"]);
  const pathLine = status.on_path ? "✓ PATH 등록됨" : "⚠ PATH 미등록 — 명령어 추가 시 자동 등록됩니다";
  ui.check("the PATH line says what the backend reports", Boolean(await ui.waitFor(() => withText("div", pathLine, dialog))), true);
  ui.check("the program did not start with the tool folder on its PATH", status.on_path, false);
  ui.check("its chip is shown", Boolean(await ui.waitFor(() => $('button[title="kiv 제거"]', dialog))), true);

  const box = $('input[placeholder="kiv"]', dialog);
  const registerButton = box.nextElementSibling;
  const notice = () => $('[data-testid="cli-notice"]', dialog);
  const noticeIs = (text) => ui.waitFor(() => notice() && notice().innerText === text, 10000);

  type(box, "Kiv");
  ui.check("the box keeps the lower-cased name", await ui.waitFor(() => box.value === "kiv" && !registerButton.disabled), true);
  ui.click(registerButton);
  ui.check("registering kiv reports the installed file", Boolean(await noticeIs(`✓ 'kiv' 등록 완료 → ${bin}/kiv.exe\n새 cmd/PowerShell 창을 열어야 적용됩니다.`)), true);
  ui.check("outside: the tool folder is on the stored user Path", await outsideVerdict("s1"), "ok");

  type(box, "Photo_2!");
  ui.check("the box filters the typed name", await ui.waitFor(() => box.value === "photo_2"), true);
  press("Enter", box);
  ui.check("Enter registers the second name", Boolean(await noticeIs(`✓ 'photo_2' 등록 완료 → ${bin}/photo_2.exe\n새 cmd/PowerShell 창을 열어야 적용됩니다.`)), true);
  ui.check("the chips follow the refreshed status", Boolean(await ui.waitFor(() => $('button[title="photo_2 제거"]', dialog))), true);
  ui.check("the box is emptied", await ui.waitFor(() => box.value === ""), true);
  ui.check("outside: the second command is a copy of the tool, the Path entry still single", await outsideVerdict("s2"), "ok");

  const menuButton = $('[data-testid="cli-menu-button"]', dialog);
  await ui.waitFor(() => !menuButton.disabled && menuButton.textContent === "등록");
  ui.check("the menu switch is usable while kiv is registered", [menuButton.disabled, menuButton.textContent, menuButton.title], [false, "등록", ""]);
  ui.click(menuButton);
  ui.check("the menu's registration reports two lines", Boolean(await noticeIs("✓ 우클릭 메뉴 등록 완료\n폴더 우클릭 → 'kiv로 처리'에서 빠른 압축/인스타/웹/썸네일 사용 가능")), true);
  ui.check("the card shows it registered", Boolean(await ui.waitFor(() => withText("div", "✓ 등록됨", dialog) && menuButton.textContent === "제거")), true);
  ui.check("outside: both menu keys are written with the four entries", await outsideVerdict("s3"), "ok");
  ui.click(menuButton);
  ui.check("switching the menu off", Boolean(await noticeIs("✓ 우클릭 메뉴 제거됨")), true);
  ui.check("the card shows it not registered", Boolean(await ui.waitFor(() => withText("div", "미등록", dialog) && menuButton.textContent === "등록")), true);
  ui.check("outside: both menu keys are gone", await outsideVerdict("s4"), "ok");

  await ui.invoke("__test_answer_dialogs", { confirm: [true] });
  ui.click($('button[title="photo_2 제거"]', dialog));
  ui.check("removing photo_2 after its question", Boolean(await noticeIs("✓ 'photo_2' 제거됨")), true);
  ui.check("its chip goes", Boolean(await ui.waitFor(() => !$('button[title="photo_2 제거"]', dialog))), true);
  ui.check("outside: photo_2's file is gone, kiv's stays", await outsideVerdict("s5"), "ok");

  await ui.invoke("__test_answer_dialogs", { confirm: [false, true] });
  ui.click($('button[title="kiv 제거"]', dialog));
  await ui.sleep(300);
  ui.check("answered no, kiv stays and nothing changes", [Boolean($('button[title="kiv 제거"]', dialog)), notice().innerText], [true, "✓ 'photo_2' 제거됨"]);
  ui.click($('button[title="kiv 제거"]', dialog));
  ui.check("answered yes, kiv is removed", Boolean(await noticeIs("✓ 'kiv' 제거됨")), true);
  ui.check("no names left", Boolean(await ui.waitFor(() => withText("div", "등록된 명령어가 없습니다", dialog))), true);
  ui.check("both removals asked first", (await ui.invoke("__test_dialog_log")).slice(1).map((d) => d.message), [
    "'photo_2' 명령어를 제거할까요?",
    "'kiv' 명령어를 제거할까요?",
    "'kiv' 명령어를 제거할까요?",
  ]);
  ui.check("without kiv the menu switch is disabled with its title", [menuButton.disabled, menuButton.title], [true, "먼저 'kiv' 명령어를 등록하세요"]);
  ui.check("outside: the tool folder is empty, the Path entry stays", await outsideVerdict("s6"), "ok");

  // With the tool gone the one-click registration is refused by the backend, in red.
  const oneClick = await ui.waitFor(() => withText("button", "+ 'kiv' 한 번에 등록", dialog));
  ui.click(oneClick);
  ui.check("the refusal shows the backend's text in red", await ui.waitFor(() => notice() && notice().dataset.kind === "err" && notice().innerText.startsWith("kiv.exe를 찾을 수 없습니다.")), true);
  await ui.finish();
});
