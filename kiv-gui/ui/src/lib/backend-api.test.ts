import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge, uninstallFakeBridge } from "../testing/fake-bridge";
import { fileInfo } from "../testing/fixtures";
import { backendApi } from "./backend-api";
import { commandArgumentKeys, commandNames } from "./contract";
import type { PipelineOptions, Preset } from "./types";

afterEach(() => {
  uninstallFakeBridge();
});

const pipeline: PipelineOptions = {
  resize: { mode: { kind: "fit", width: 800, height: 600 }, filter: "lanczos3", no_upscale: true },
  save: { format: "jpeg", quality: 85 },
  auto_orient: true,
};
const preset: Preset = { name: "내 프리셋", description: null, resize: { mode: { kind: "width", px: 900 } } };
const pipelineText =
  '{"resize":{"mode":{"kind":"fit","width":800,"height":600},"filter":"lanczos3","no_upscale":true},' +
  '"save":{"format":"jpeg","quality":85},"auto_orient":true}';
const batchHead = '{"input":{"files":["/a.png","/b c.jpg"],"output_dir":';
const pipelineMembers = pipelineText.slice(1, -1);

describe("backendApi", () => {
  it.each<[string, () => Promise<unknown>, string, string]>([
    ["ping", () => backendApi.ping(), "ping_core", "{}"],
    ["listPresets", () => backendApi.listPresets(), "list_presets", "{}"],
    ["scanFolder", () => backendApi.scanFolder("/사진", false), "scan_folder", '{"path":"/사진","recursive":false}'],
    ["makeFiles", () => backendApi.makeFiles(["/a.png"]), "make_files", '{"paths":["/a.png"]}'],
    ["makeThumbnail default", () => backendApi.makeThumbnail("/a.png"), "make_thumbnail", '{"path":"/a.png","maxEdge":320}'],
    ["makeThumbnail", () => backendApi.makeThumbnail("/a.png", 160), "make_thumbnail", '{"path":"/a.png","maxEdge":160}'],
    [
      "previewPipeline default",
      () => backendApi.previewPipeline("/a.png", pipeline),
      "preview_pipeline",
      `{"path":"/a.png","pipeline":${pipelineText},"maxEdge":600}`,
    ],
    [
      "previewPipeline",
      () => backendApi.previewPipeline("/a.png", pipeline, 1200),
      "preview_pipeline",
      `{"path":"/a.png","pipeline":${pipelineText},"maxEdge":1200}`,
    ],
    [
      "resizeOne",
      () => backendApi.resizeOne("/a.png", "/o/a.jpg", pipeline),
      "resize_one",
      `{"path":"/a.png","output":"/o/a.jpg","pipeline":${pipelineText}}`,
    ],
    [
      "resizeOneWithStats",
      () => backendApi.resizeOneWithStats("/a.png", "/o/a.jpg", pipeline),
      "resize_one_with_stats",
      `{"path":"/a.png","output":"/o/a.jpg","pipeline":${pipelineText}}`,
    ],
    [
      "resizeBatch with defaults",
      () => backendApi.resizeBatch(["/a.png", "/b c.jpg"], pipeline, null),
      "resize_batch",
      `${batchHead}null,"suffix":"_resized","naming":{"kind":"suffix"},"conflict":"overwrite",${pipelineMembers}}}`,
    ],
    [
      "resizeBatch with a null suffix",
      () =>
        backendApi.resizeBatch(
          ["/a.png", "/b c.jpg"],
          pipeline,
          "/out",
          null,
          { kind: "numbered", prefix: "img", start: 1, padding: 3 },
          "skip",
        ),
      "resize_batch",
      `${batchHead}"/out","suffix":null,"naming":{"kind":"numbered","prefix":"img","start":1,"padding":3},` +
        `"conflict":"skip",${pipelineMembers}}}`,
    ],
    [
      "resizeBatch with every pipeline member",
      () =>
        backendApi.resizeBatch(
          ["/a.png", "/b c.jpg"],
          {
            rotate: "cw90",
            auto_orient: false,
            effects: { round_radius: 0 },
            save: null,
            resize: { mode: { kind: "scale", factor: 0.5 } },
          },
          null,
          "_s",
          { kind: "keep-original" },
          "append-number",
        ),
      "resize_batch",
      `${batchHead}null,"suffix":"_s","naming":{"kind":"keep-original"},"conflict":"append-number",` +
        '"resize":{"mode":{"kind":"scale","factor":0.5}},"effects":{"round_radius":0},"save":null,"auto_orient":false,"rotate":"cw90"}}',
    ],
    ["revealInExplorer", () => backendApi.revealInExplorer("C:\\out"), "reveal_in_explorer", '{"path":"C:\\\\out"}'],
    ["getAppDirs", () => backendApi.getAppDirs(), "get_app_dirs", "{}"],
    [
      "saveUserPreset",
      () => backendApi.saveUserPreset(preset),
      "save_user_preset",
      '{"preset":{"name":"내 프리셋","description":null,"resize":{"mode":{"kind":"width","px":900}}}}',
    ],
    ["deleteUserPreset", () => backendApi.deleteUserPreset("내 프리셋"), "delete_user_preset", '{"name":"내 프리셋"}'],
    ["listUserPresets", () => backendApi.listUserPresets(), "list_user_presets", "{}"],
    ["cliStatus", () => backendApi.cliStatus(), "cli_status", "{}"],
    ["cliInstall", () => backendApi.cliInstall("kiv"), "cli_install", '{"name":"kiv"}'],
    ["cliUninstall", () => backendApi.cliUninstall("kiv"), "cli_uninstall", '{"name":"kiv"}'],
    ["contextMenuStatus", () => backendApi.contextMenuStatus(), "context_menu_status", "{}"],
    ["contextMenuInstall", () => backendApi.contextMenuInstall(), "context_menu_install", "{}"],
    ["contextMenuUninstall", () => backendApi.contextMenuUninstall(), "context_menu_uninstall", "{}"],
  ])("%s", async (_name, run, command, args) => {
    const bridge = installFakeBridge();
    await run();
    expect(bridge.sent()).toEqual([{ kind: "command", name: command, args }]);
    // The keys go in the order the backend's table decodes them.
    expect(Object.keys(JSON.parse(args))).toEqual(commandArgumentKeys[command as keyof typeof commandArgumentKeys]);
  });

  it("has one method for each of the backend's commands", () => {
    expect(Object.keys(backendApi)).toHaveLength(commandNames.length);
  });

  it("answers the command's value and rejects with its text unchanged", async () => {
    installFakeBridge()
      .command("make_files", () => [fileInfo("/a.png")])
      .command("resize_batch", () => {
        throw new Error("missing field `resize`");
      });
    await expect(backendApi.makeFiles(["/a.png"])).resolves.toEqual([fileInfo("/a.png")]);
    await expect(backendApi.resizeBatch([], pipeline, null)).rejects.toThrow(new Error("missing field `resize`"));
  });
});
