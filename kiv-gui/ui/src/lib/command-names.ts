// The backend's twenty command names, in the order of its command table. A desktop test reads
// this file and compares the quoted names with the table, so keep one name per line and no other
// quoted text here.
export const commandNames = [
  "ping_core",
  "make_files",
  "resize_one",
  "cli_status",
  "scan_folder",
  "cli_install",
  "list_presets",
  "resize_batch",
  "get_app_dirs",
  "cli_uninstall",
  "make_thumbnail",
  "preview_pipeline",
  "save_user_preset",
  "list_user_presets",
  "reveal_in_explorer",
  "delete_user_preset",
  "context_menu_status",
  "context_menu_install",
  "resize_one_with_stats",
  "context_menu_uninstall",
] as const;

export type CommandName = (typeof commandNames)[number];
