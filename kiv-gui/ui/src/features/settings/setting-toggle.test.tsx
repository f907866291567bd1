import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { SettingToggle } from "./setting-toggle";

afterEach(cleanup);

function Toggle({ seen, disabled }: { seen: boolean[]; disabled?: boolean }) {
  const [on, setOn] = useState(false);
  return (
    <SettingToggle
      label="완료 시 알림음"
      hint="배치가 끝나면 짧은 소리를 재생합니다"
      checked={on}
      disabled={disabled}
      onChange={(v) => {
        seen.push(v);
        setOn(v);
      }}
    />
  );
}

describe("a settings switch", () => {
  it("is a toggle button named by its label whose aria-pressed follows each click", () => {
    const seen: boolean[] = [];
    render(<Toggle seen={seen} />);
    const control = screen.getByRole("button", { name: "완료 시 알림음" });
    expect(control.getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(control);
    expect(control.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByText("완료 시 알림음"));
    expect(control.getAttribute("aria-pressed")).toBe("false");
    expect(seen).toEqual([true, false]);
  });

  it("when disabled, stays as it is on a click on the switch or its label", () => {
    const seen: boolean[] = [];
    render(<Toggle seen={seen} disabled />);
    const control = screen.getByRole("button", { name: "완료 시 알림음" });
    expect((control as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(control);
    fireEvent.click(screen.getByText("완료 시 알림음"));
    expect(control.getAttribute("aria-pressed")).toBe("false");
    expect(seen).toEqual([]);
  });
});
