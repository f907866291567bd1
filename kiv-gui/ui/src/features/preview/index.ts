// The preview of the selected file, as the working screen mounts it.
export { PreviewPane, type PreviewPaneProps } from "./preview-pane";
