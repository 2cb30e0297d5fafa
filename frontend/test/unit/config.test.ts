// @vitest-environment node
import { describe, expect, it } from "vitest";
import { fontImportLine } from "../../vite.config";

describe("web-font build setting", () => {
  it.each([
    ["", ""],
    ["   ", ""],
    ["https://fonts.example.test/css2?family=Inter&display=swap", '@import url("https://fonts.example.test/css2?family=Inter&display=swap");\n'],
  ])("%j", (url, want) => expect(fontImportLine(url)).toBe(want));

  it.each(["http://fonts.example.test/a.css", 'https://x.test/a");body{', "https://x.test/a b", "javascript:alert(1)"])(
    "refuses %j",
    (url) => expect(() => fontImportLine(url)).toThrow(/VITE_FONT_URL/),
  );
});
