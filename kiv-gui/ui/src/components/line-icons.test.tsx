import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { GearIcon } from "./line-icons";

// The corner points of a closed outline of absolute moves, lines and arcs (an arc's end point).
function outlinePoints(d: string): [number, number][] {
  const points: [number, number][] = [];
  for (const [, op, args] of d.matchAll(/([A-Za-z])([^A-Za-z]*)/g)) {
    const n = args.trim()
      ? args
          .trim()
          .split(/[\s,]+/)
          .map(Number)
      : [];
    if (op === "M" || op === "L") points.push([n[0], n[1]]);
    else if (op === "A") points.push([n[5], n[6]]);
    else if (op !== "Z") throw new Error(`the check reads no "${op}" command`);
  }
  return points;
}

describe("GearIcon", () => {
  // A sun (a disc with separate rays) is what the theme button shows beside it; a gear is one
  // closed outline whose edge steps out to each tooth and back, around a hole.
  it("is a toothed wheel with a hole", () => {
    const { container } = render(<GearIcon />);
    const wheels = Array.from(container.querySelectorAll("path"), (p) => p.getAttribute("d") ?? "").filter((d) =>
      /z\s*$/i.test(d),
    );
    expect(wheels).toHaveLength(1);
    const radii = outlinePoints(wheels[0]).map(([x, y]) => Math.hypot(x - 12, y - 12));
    const outer = Math.max(...radii);
    const inner = Math.min(...radii);
    expect(outer - inner).toBeGreaterThan(2); // teeth stand out at 16 px
    // Going round the outline: out to a tooth, back to the rim, and so on.
    const sides = radii.map((r) => (r > (outer + inner) / 2 ? "tooth" : "rim"));
    const steps = sides.filter((s, i) => s !== sides[(i + 1) % sides.length]).length;
    expect(steps / 2).toBeGreaterThanOrEqual(6);

    const holes = Array.from(container.querySelectorAll("circle")).map((c) =>
      ["cx", "cy", "r"].map((k) => Number(c.getAttribute(k))),
    );
    expect(holes).toHaveLength(1);
    const [cx, cy, r] = holes[0];
    expect([cx, cy]).toEqual([12, 12]);
    expect(r).toBeGreaterThan(1.5);
    expect(r + 2).toBeLessThan(inner); // a ring of the wheel shows between hole and rim
  });
});
