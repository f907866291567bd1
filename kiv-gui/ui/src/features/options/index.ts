// The options column, as the working screen mounts it.
export { OptionsPanel, type OptionsPanelProps } from "./options-panel";
