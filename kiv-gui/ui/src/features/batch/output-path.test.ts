import { describe, expect, it } from "vitest";
import type { OutputFormat } from "../../lib/types";
import { singleOutputPath } from "./output-path";

type Row = [string, string, string | null, OutputFormat | null | undefined, string];
// The same with whether the host is Windows.
type HostRow = [boolean, ...Row];

describe("singleOutputPath", () => {
  // path, name, explicit folder, save format, output
  const rows: Row[] = [
    // beside the source, extension from the format
    ["/p/photo.png", "photo.png", null, "jpeg", "/p/photo_resized.jpg"],
    ["/p/photo.png", "photo.png", null, "png", "/p/photo_resized.png"],
    ["/p/photo.png", "photo.png", null, "webp", "/p/photo_resized.webp"],
    ["/p/photo.png", "photo.png", null, "bmp", "/p/photo_resized.bmp"],
    ["/p/photo.png", "photo.png", null, "gif", "/p/photo_resized.gif"],
    ["/p/photo.png", "photo.png", null, "tiff", "/p/photo_resized.tiff"],
    ["/p/photo.TIF", "photo.TIF", null, "keeporiginal", "/p/photo_resized.TIF"],
    ["/p/photo.TIF", "photo.TIF", null, null, "/p/photo_resized.TIF"],
    ["/p/photo.TIF", "photo.TIF", null, undefined, "/p/photo_resized.TIF"],
    ["C:\\p\\a.b.jpeg", "a.b.jpeg", "", "keeporiginal", "C:\\p\\a.b_resized.jpeg"],
    // names without a dot, or whose only dot leads
    ["/p/README", "README", null, null, "/p/README_resized.jpg"],
    ["/p/.png", ".png", null, null, "/p/.png_resized.jpg"],
    ["/p/.png", ".png", null, "png", "/p/.png_resized.png"],
    ["bare.gif", "bare.gif", null, null, "bare_resized.gif"],
    // an explicit folder keeps the stem and takes its separator from the folder text
    ["/p/photo.png", "photo.png", "/out", "jpeg", "/out/photo.jpg"],
    ["/p/photo.png", "photo.png", "/out/", "png", "/out/photo.png"],
    ["C:\\p\\photo.png", "photo.png", "D:\\out", "webp", "D:\\out\\photo.webp"],
    ["C:\\p\\photo.png", "photo.png", "D:\\", "keeporiginal", "D:\\photo.png"],
    ["/p/README", "README", "/out", "keeporiginal", "/out/README.jpg"],
    ["/p/.png", ".png", "/out", null, "/out/.png.jpg"],
    ["/p/a.jpg", "a.jpg", "/", "gif", "/a.gif"],
    // an explicit folder that is the file's own folder never names the source itself
    ["/p/photo.jpg", "photo.jpg", "/p", "jpeg", "/p/photo_resized.jpg"],
    ["/p/photo.jpg", "photo.jpg", "/p/", "keeporiginal", "/p/photo_resized.jpg"],
    ["C:\\p\\photo.png", "photo.png", "C:\\p", "png", "C:\\p\\photo_resized.png"],
  ];
  it.each(rows)("%s (%s) into %j as %s → %s", (path, name, dir, format, expected) => {
    expect(singleOutputPath({ path, name }, dir, format, true)).toBe(expected);
  });

  // Only "/" separates folders here; on Windows "\\" does too.
  const hostRows: HostRow[] = [
    [false, "/p/a.png", "a.png", "/home/u/out\\2024", "jpeg", "/home/u/out\\2024/a.jpg"],
    [false, "/p/a.png", "a.png", "/home/u/out\\", "png", "/home/u/out\\/a.png"],
    [false, "/p/a.png", "a.png", "/p\\", "png", "/p\\/a.png"],
    [false, "/p/a.png", "a.png", "/out/", "png", "/out/a.png"],
    [true, "C:\\p\\a.png", "a.png", "D:\\out\\2024", "jpeg", "D:\\out\\2024\\a.jpg"],
    [true, "C:\\p\\a.png", "a.png", "C:\\p\\", "png", "C:\\p\\a_resized.png"],
  ];
  it.each(hostRows)("Windows %j: %s (%s) into %j as %s → %s", (windows, path, name, dir, format, expected) => {
    expect(singleOutputPath({ path, name }, dir, format, windows)).toBe(expected);
  });
});
