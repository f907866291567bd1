import { describe, expect, it } from "vitest";
import { fieldValue, paddingValue, sliderBoxValue, startValue } from "./numbers";
import { namingExample, namingRecord, setNumberedMember } from "./naming";

describe("number boxes", () => {
  const cases: [string, (t: string) => number, string, number][] = [
    ["pixel box empty", (t) => sliderBoxValue(t, 50, 8000), "", 50],
    ["pixel box 0", (t) => sliderBoxValue(t, 50, 8000), "0", 50],
    ["pixel box negative", (t) => sliderBoxValue(t, 50, 8000), "-30", 50],
    ["pixel box 20 stays", (t) => sliderBoxValue(t, 50, 8000), "20", 20],
    ["pixel box fraction", (t) => sliderBoxValue(t, 50, 8000), "1234.9", 1234],
    ["pixel box 12000", (t) => sliderBoxValue(t, 50, 8000), "12000", 8000],
    ["pixel box unreadable", (t) => sliderBoxValue(t, 50, 8000), "abc", 50],
    ["percent box 250", (t) => sliderBoxValue(t, 5, 300), "250", 250],
    ["percent box 400", (t) => sliderBoxValue(t, 5, 300), "400", 300],
    ["box field empty", fieldValue, "", 0],
    ["box field unbounded", fieldValue, "100000", 100000],
    ["box field fraction", fieldValue, "99.5", 99],
    ["box field negative", fieldValue, "-40", 0],
    ["box field above 32 bits", fieldValue, "5000000000", 4294967295],
    ["start empty", startValue, "", 0],
    ["start negative", startValue, "-5", 0],
    ["start unreadable", startValue, "--", 0],
    ["start 1234", startValue, "1234", 1234],
    ["start at the limit", startValue, "4294967295", 4294967295],
    ["start above the limit", startValue, "4294967296", 4294967295],
    ["start far above", startValue, "1e30", 4294967295],
    ["digits 0", paddingValue, "0", 1],
    ["digits empty", paddingValue, "", 1],
    ["digits 20", paddingValue, "20", 8],
    ["digits 5", paddingValue, "5", 5],
    ["digits negative", paddingValue, "-2", 1],
  ];
  it.each(cases)("%s", (_, read, text, value) => {
    expect(read(text)).toBe(value);
  });
});

describe("naming", () => {
  const numbered = namingRecord("numbered");
  if (numbered.kind !== "numbered") throw new Error("numbered record expected");

  it("button records", () => {
    expect(JSON.stringify(namingRecord("keep-original"))).toBe(`{"kind":"keep-original"}`);
    expect(JSON.stringify(namingRecord("suffix"))).toBe(`{"kind":"suffix"}`);
    expect(JSON.stringify(numbered)).toBe(`{"kind":"numbered","prefix":"kiv","start":1,"padding":3}`);
  });

  it("fields replace their own member", () => {
    expect(JSON.stringify(setNumberedMember(numbered, "start", 7))).toBe(
      `{"kind":"numbered","prefix":"kiv","start":7,"padding":3}`,
    );
    expect(JSON.stringify(setNumberedMember(namingRecord("suffix"), "prefix", "x"))).toBe(`{"kind":"suffix"}`);
  });

  it.each([
    ["kiv", 1234, 3, "예: kiv_1234.jpg"],
    ["", 1, 3, "예: _001.jpg"],
    ["kiv", 1, paddingValue("20"), "예: kiv_00000001.jpg"],
    ["사진", 0, 1, "예: 사진_0.jpg"],
  ] as const)("example for prefix %j, start %d, %d digits", (prefix, start, padding, line) => {
    expect(namingExample({ kind: "numbered", prefix, start, padding })).toBe(line);
  });
});
