// Each command's argument object and answer, declared once. `invoke` over this map checks both
// ends of every call at compile time.
import type { CommandName, commandArgumentKeys } from "./contract";
import type { Same } from "./type-checks";
import type {
  AppDirs,
  BatchInput,
  BatchSummary,
  CliStatus,
  FileInfo,
  PingReply,
  PipelineOptions,
  Preset,
  ResizeStats,
} from "./types";

type NoArgs = Record<string, never>;

export interface Commands {
  ping_core: { args: NoArgs; answer: PingReply };
  list_presets: { args: NoArgs; answer: Preset[] };
  scan_folder: { args: { path: string; recursive: boolean }; answer: FileInfo[] };
  make_files: { args: { paths: string[] }; answer: FileInfo[] };
  make_thumbnail: { args: { path: string; maxEdge: number }; answer: string };
  preview_pipeline: { args: { path: string; pipeline: PipelineOptions; maxEdge: number }; answer: string };
  resize_one: { args: { path: string; output: string; pipeline: PipelineOptions }; answer: null };
  resize_one_with_stats: { args: { path: string; output: string; pipeline: PipelineOptions }; answer: ResizeStats };
  resize_batch: { args: { input: BatchInput }; answer: BatchSummary };
  reveal_in_explorer: { args: { path: string }; answer: null };
  get_app_dirs: { args: NoArgs; answer: AppDirs };
  save_user_preset: { args: { preset: Preset }; answer: string };
  delete_user_preset: { args: { name: string }; answer: null };
  list_user_presets: { args: NoArgs; answer: Preset[] };
  cli_status: { args: NoArgs; answer: CliStatus };
  cli_install: { args: { name: string }; answer: string };
  cli_uninstall: { args: { name: string }; answer: null };
  context_menu_status: { args: NoArgs; answer: boolean };
  context_menu_install: { args: NoArgs; answer: null };
  context_menu_uninstall: { args: NoArgs; answer: null };
}

// Compile-time checks against the backend's table: the map holds the same names, and each
// command's argument object the keys that the command decodes.
const sameNames: Same<keyof Commands, CommandName> = true;
void sameNames;
type ArgKeys<A> = A extends NoArgs ? never : keyof A;
type KeysMatch = { [C in CommandName]: Same<ArgKeys<Commands[C]["args"]>, (typeof commandArgumentKeys)[C][number]> };
const sameKeys: KeysMatch[CommandName] extends true ? true : false = true;
void sameKeys;

export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandAnswer<C extends CommandName> = Commands[C]["answer"];
