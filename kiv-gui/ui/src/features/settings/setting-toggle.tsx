// An on/off row of the settings dialog: the shared switch in its larger size.
import type { ReactNode } from "react";
import { ToggleSwitch } from "../../components/toggle-switch";

export function SettingToggle(props: {
  label: ReactNode;
  hint?: ReactNode;
  checked: boolean;
  onChange: (value: boolean) => void;
  disabled?: boolean;
}) {
  return <ToggleSwitch {...props} size="large" />;
}
