import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { NumberWithSlider } from "./widgets";

afterEach(cleanup);

function PixelBox({ seen }: { seen: number[] }) {
  const [value, setValue] = useState(1080);
  return (
    <NumberWithSlider
      label="픽셀"
      value={value}
      min={50}
      max={8000}
      step={10}
      suffix="px"
      onChange={(v) => {
        seen.push(v);
        setValue(v);
      }}
    />
  );
}

describe("a number box with a slider", () => {
  it("an emptied box stays empty while typing and shows the value once it loses the focus", () => {
    const seen: number[] = [];
    render(<PixelBox seen={seen} />);
    const box = screen.getByLabelText("픽셀") as HTMLInputElement;
    fireEvent.change(box, { target: { value: "" } });
    expect(box.value).toBe("");
    fireEvent.change(box, { target: { value: "12000" } });
    expect(box.value).toBe("12000");
    act(() => box.blur());
    fireEvent.blur(box);
    expect(box.value).toBe("8000");
    expect(seen).toEqual([50, 8000]);
  });

  it("follows a value set from outside, and the slider moves the box", () => {
    const seen: number[] = [];
    render(<PixelBox seen={seen} />);
    const slider = screen.getByLabelText("픽셀 슬라이더") as HTMLInputElement;
    fireEvent.change(slider, { target: { value: "2000" } });
    expect((screen.getByLabelText("픽셀") as HTMLInputElement).value).toBe("2000");
    expect(seen).toEqual([2000]);
  });
});
