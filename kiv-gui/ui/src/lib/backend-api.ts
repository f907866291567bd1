// The UI's one client of the backend: a method per command, passing the arguments under the
// command's keys and handing back the bridge's promise as it is (no catching, retry or time-out).
// A failed command rejects with an Error whose message is the backend's text.
import { invoke } from "./bridge";
import type { CommandAnswer, CommandArgs } from "./commands";
import { defaultSuffix, type CommandName } from "./contract";
import type {
  AppDirs,
  BatchInput,
  BatchSummary,
  CliStatus,
  ConflictPolicy,
  FileInfo,
  NamingMode,
  PingReply,
  PipelineOptions,
  Preset,
  ResizeStats,
} from "./types";

function call<C extends CommandName>(command: C, args: CommandArgs<C>): Promise<CommandAnswer<C>> {
  return invoke<CommandAnswer<C>>(command, args);
}

const none = {} as Record<string, never>;

export const backendApi = {
  ping: (): Promise<PingReply> => call("ping_core", none),
  listPresets: (): Promise<Preset[]> => call("list_presets", none),
  scanFolder: (path: string, recursive: boolean): Promise<FileInfo[]> => call("scan_folder", { path, recursive }),
  makeFiles: (paths: string[]): Promise<FileInfo[]> => call("make_files", { paths }),
  makeThumbnail: (path: string, maxEdge = 320): Promise<string> => call("make_thumbnail", { path, maxEdge }),
  previewPipeline: (path: string, pipeline: PipelineOptions, maxEdge = 600): Promise<string> =>
    call("preview_pipeline", { path, pipeline, maxEdge }),
  resizeOne: (path: string, output: string, pipeline: PipelineOptions): Promise<null> =>
    call("resize_one", { path, output, pipeline }),
  resizeOneWithStats: (path: string, output: string, pipeline: PipelineOptions): Promise<ResizeStats> =>
    call("resize_one_with_stats", { path, output, pipeline }),
  resizeBatch: (
    files: string[],
    pipeline: PipelineOptions,
    outputDir: string | null,
    suffix: string | null = defaultSuffix,
    naming: NamingMode = { kind: "suffix" },
    conflict: ConflictPolicy = "overwrite",
  ): Promise<BatchSummary> => {
    // Key order is the wire order: the batch's own members, then the pipeline's five.
    const input: BatchInput = {
      files,
      output_dir: outputDir,
      suffix,
      naming,
      conflict,
      resize: pipeline.resize,
      effects: pipeline.effects,
      save: pipeline.save,
      auto_orient: pipeline.auto_orient,
      rotate: pipeline.rotate,
    };
    return call("resize_batch", { input });
  },
  revealInExplorer: (path: string): Promise<null> => call("reveal_in_explorer", { path }),
  getAppDirs: (): Promise<AppDirs> => call("get_app_dirs", none),
  saveUserPreset: (preset: Preset): Promise<string> => call("save_user_preset", { preset }),
  deleteUserPreset: (name: string): Promise<null> => call("delete_user_preset", { name }),
  listUserPresets: (): Promise<Preset[]> => call("list_user_presets", none),
  cliStatus: (): Promise<CliStatus> => call("cli_status", none),
  cliInstall: (name: string): Promise<string> => call("cli_install", { name }),
  cliUninstall: (name: string): Promise<null> => call("cli_uninstall", { name }),
  contextMenuStatus: (): Promise<boolean> => call("context_menu_status", none),
  contextMenuInstall: (): Promise<null> => call("context_menu_install", none),
  contextMenuUninstall: (): Promise<null> => call("context_menu_uninstall", none),
};

export type BackendApi = typeof backendApi;
