// The file list as the working screen mounts it: its state and its panel.
export { useFileList, type FileList } from "./use-file-list";
export { FileListPanel, type FileListPanelProps } from "./file-list-panel";
