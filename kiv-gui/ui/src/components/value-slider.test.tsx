import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ColorSlider, ValueSlider } from "./value-slider";

afterEach(cleanup);

describe("sliders with a value line", () => {
  it.each([
    ["colour, positive", ColorSlider, 30, undefined, "밝기+30"],
    ["colour, negative", ColorSlider, -5, undefined, "밝기-5"],
    ["colour, zero", ColorSlider, 0, undefined, "밝기0"],
    ["value with a unit", ValueSlider, 4.5, "%", "밝기4.5%"],
    ["negative value with a unit", ValueSlider, -2, "px", "밝기-2px"],
  ] as const)("%s", (_, Slider, value, unit, line) => {
    const { container } = render(<Slider label="밝기" value={value} min={-100} max={100} unit={unit} onChange={() => {}} />);
    expect(container.textContent).toBe(line);
  });

  it("the colour slider answers whole numbers, the value slider the slider's number", () => {
    const seen: number[] = [];
    render(
      <>
        <ColorSlider label="대비" value={0} min={-100} max={100} step={0.5} onChange={(v) => seen.push(v)} />
        <ValueSlider label="크기" value={4} min={1} max={15} step={0.5} onChange={(v) => seen.push(v)} />
      </>,
    );
    // Both sliders let a half through; only the colour slider drops it (towards zero).
    fireEvent.change(screen.getByLabelText("대비"), { target: { value: "-20.5" } });
    fireEvent.change(screen.getByLabelText("크기"), { target: { value: "7.5" } });
    expect(seen).toEqual([-20, 7.5]);
  });
});
