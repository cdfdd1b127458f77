// Turns the Tabler outline SVGs named in the manifest into the program's icon data:
// element lists in a 24 × 24 view box with lower camel case attributes, drawn as
// outlines of width 1.5. Tabler's invisible frame path is dropped, and a path whose
// every part ends where it began is marked closed with "Z" (Tabler draws closed shapes
// without it), so that the two-tone scheme fills it.
// Usage: node convert_icons.mjs <manifest> <svg folder> <out.h> <out.cpp>
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [manifestPath, svgDir, headerPath, sourcePath] = process.argv.slice(2);
const names = readFileSync(manifestPath, "utf8")
  .split("\n")
  .map((line) => line.trim())
  .filter((line) => line && !line.startsWith("#"));

const camel = (name) => name.replace(/-([a-z0-9])/g, (_, c) => c.toUpperCase());
const cString = (text) => JSON.stringify(text);
const outline = [["stroke", "currentColor"], ["strokeWidth", "1.5"], ["strokeLinecap", "round"], ["strokeLinejoin", "round"]];

const arity = { M: 2, L: 2, H: 1, V: 1, C: 6, S: 4, Q: 4, T: 2, A: 7, Z: 0 };

// Whether every subpath of the path data returns to its start point (within Tabler's
// rounding of 0.001 a coordinate); a dot, which never leaves its start, is not a shape.
function isClosedShape(d) {
  const tokens = d.match(/[MLHVCSQTAZmlhvcsqtaz]|-?(?:\d+\.?\d*|\.\d+)(?:e-?\d+)?/g) ?? [];
  let x = 0, y = 0, startX = 0, startY = 0, reach = 0, open = false, closedAll = true, any = false, command = null;
  const endSubpath = () => {
    if (open) closedAll &&= Math.hypot(x - startX, y - startY) < 0.01 && reach > 0.05;
    open = false;
  };
  for (let i = 0; i < tokens.length; ) {
    if (/[a-z]/i.test(tokens[i])) command = tokens[i++];
    if (command === null) return false;
    const upper = command.toUpperCase();
    const relative = command !== upper;
    if (upper === "Z") { x = startX; y = startY; open = false; command = null; continue; }
    const n = arity[upper];
    const values = tokens.slice(i, i + n).map(Number);
    if (values.length < n || values.some(Number.isNaN)) return false;
    i += n;
    const ox = relative ? x : 0, oy = relative ? y : 0;
    if (upper === "M") {
      endSubpath();
      x = ox + values[0]; y = oy + values[1]; startX = x; startY = y; reach = 0; open = true; any = true;
      command = relative ? "l" : "L";
    } else if (upper === "H") x = ox + values[0];
    else if (upper === "V") y = oy + values[0];
    else { x = ox + values[n - 2]; y = oy + values[n - 1]; }
    reach = Math.max(reach, Math.hypot(x - startX, y - startY));
  }
  endSubpath();
  return any && closedAll;
}

function elementsOf(name) {
  const svg = readFileSync(join(svgDir, `${name}.svg`), "utf8");
  const body = svg.replace(/^[\s\S]*?<svg[\s\S]*?>/, "").replace(/<\/svg>[\s\S]*$/, "");
  const elements = [];
  for (const [, tag, attributeText] of body.matchAll(/<([a-z]+)\b([^>]*?)\/?>/g)) {
    const attributes = [...attributeText.matchAll(/([a-zA-Z-]+)="([^"]*)"/g)].map(([, key, value]) => [camel(key), value]);
    const get = (key) => attributes.find(([k]) => k === key)?.[1];
    if (get("stroke") === "none" && (get("d") ?? "").replace(/\s/g, "") === "M0 0h24v24H0z".replace(/\s/g, "")) continue;
    const d = get("d");
    if (tag === "path" && d !== undefined && !/[zZ]\s*$/.test(d) && isClosedShape(d))
      attributes.find(([k]) => k === "d")[1] = `${d.trim()}Z`;
    for (const [key, value] of outline) if (get(key) === undefined) attributes.push([key, value]);
    elements.push({ tag, attributes });
  }
  if (elements.length === 0) throw new Error(`${name}: no drawing elements`);
  return elements;
}

const header = [
  "#pragma once",
  "// Generated from assets/icons/manifest.txt by assets/icons/convert_icons.mjs.",
  '#include "core/src/office/office_icon_data.h"',
  "namespace kit::icons {",
  ...names.map((name) => `const IconData& ${camel(name)}();`),
  "} // namespace kit::icons",
  "",
].join("\n");

const source = [
  "// Generated from assets/icons/manifest.txt by assets/icons/convert_icons.mjs.",
  '#include "core/src/office/office_icons.h"',
  "namespace kit::icons {",
  ...names.map((name) => {
    const elements = elementsOf(name)
      .map(({ tag, attributes }) => {
        const list = attributes.map(([k, v]) => `{QStringLiteral(${cString(k)}), QStringLiteral(${cString(v)})}`).join(", ");
        return `        IconElement{QStringLiteral(${cString(tag)}), {${list}}},`;
      })
      .join("\n");
    return `const IconData& ${camel(name)}()\n{\n    static const IconData icon = makeIcon({\n${elements}\n    });\n    return icon;\n}`;
  }),
  "} // namespace kit::icons",
  "",
].join("\n");

writeFileSync(headerPath, header);
writeFileSync(sourcePath, source);
