// Linting: the recommended JavaScript and TypeScript rules and the two rules of hooks, plus the
// module boundaries of the UI: a feature (src/features/<name>/) never imports another feature's
// files, and the rest of the UI reaches a feature only through its index.ts; the shared folders
// (src/lib/, src/components/, src/theme/) import neither features nor src/app/; and outside the
// foundation (src/lib/) and the test kit nothing calls commands or services on the bridge itself
// (its `listen` and types stay open to all). Every file and folder name is kebab-case.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import path from "node:path";

const featuresDir = path.resolve("src/features");
const bridgeFile = path.resolve("src/lib/bridge");
const appDir = path.resolve("src/app");
const sharedDirs = ["src/lib", "src/components", "src/theme"].map((dir) => path.resolve(dir));

function isInside(dir, file) {
  const rel = path.relative(dir, file);
  return !rel.startsWith("..") && !path.isAbsolute(rel);
}

function featureOf(file) {
  return isInside(featuresDir, file) ? path.relative(featuresDir, file).split(path.sep)[0] : null;
}

const boundaries = {
  meta: {
    type: "problem",
    messages: {
      feature: "'{{source}}' reaches into feature '{{other}}'; features import only lib/ and components/.",
      inner: "'{{source}}' is inside feature '{{other}}'; import the feature through its index.ts.",
      shared: "'{{source}}' reaches into {{layer}}; lib/, components/ and theme/ import only each other.",
      bridge: "'{{name}}' of the native bridge: call commands through backendApi and services through native or shell in lib/.",
    },
    schema: [],
  },
  create(context) {
    const file = context.filename;
    const own = featureOf(file);
    const inShared = sharedDirs.some((dir) => isInside(dir, file));
    const inFoundation = isInside(path.resolve("src/lib"), file) || isInside(path.resolve("src/testing"), file);
    const check = (node) => {
      const source = node.source && node.source.value;
      if (typeof source !== "string" || !source.startsWith(".")) return;
      const target = path.resolve(path.dirname(file), source);
      const other = featureOf(target);
      if (inShared && (other !== null || isInside(appDir, target))) {
        const layer = other !== null ? `feature '${other}'` : "app/";
        context.report({ node, messageId: "shared", data: { source, layer } });
      } else if (own !== null && other !== null && other !== own) {
        context.report({ node, messageId: "feature", data: { source, other } });
      } else if (own === null && other !== null) {
        const inner = path.relative(path.join(featuresDir, other), target).replace(/\.tsx?$/, "");
        if (inner !== "" && inner !== "index") context.report({ node, messageId: "inner", data: { source, other } });
      }
      if (!inFoundation && target.replace(/\.ts$/, "") === bridgeFile) {
        const names = (node.specifiers ?? []).map((s) =>
          s.type === "ImportSpecifier" || s.type === "ExportSpecifier" ? (s.imported ?? s.local).name : "*",
        );
        if (node.type === "ExportAllDeclaration" || node.type === "ImportExpression") names.push("*");
        for (const name of names) {
          if (name === "invoke" || name === "callService" || name === "*") {
            context.report({ node, messageId: "bridge", data: { name } });
          }
        }
      }
    };
    return { ImportDeclaration: check, ExportNamedDeclaration: check, ExportAllDeclaration: check, ImportExpression: check };
  },
};

// One naming style for files and folders: kebab-case (lower-case words joined by hyphens), the
// part before the first dot; "main.tsx", "file-list-panel.test.tsx", "vite-env.d.ts".
const kebab = /^[a-z0-9]+(-[a-z0-9]+)*$/;
const fileNames = {
  meta: {
    type: "suggestion",
    messages: { name: "'{{name}}' is not kebab-case: name UI files and folders like 'file-list-panel.tsx'." },
    schema: [],
  },
  create(context) {
    return {
      Program(node) {
        const rel = path.relative(path.resolve("."), context.filename);
        for (const part of rel.split(path.sep)) {
          const name = part.split(".")[0];
          if (!kebab.test(name)) context.report({ node, messageId: "name", data: { name: part } });
        }
      },
    };
  },
};

const kiv = { rules: { boundaries, "file-names": fileNames } };

export default tseslint.config(
  { ignores: ["node_modules/**", "../dist/**", "dist/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks, kiv },
    languageOptions: { globals: globals.browser },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "warn",
      "kiv/boundaries": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}", "browser/**/*.ts"],
    plugins: { kiv },
    rules: { "kiv/file-names": "error" },
  },
  {
    files: ["browser/**/*.ts", "*.config.{js,ts}", "vite.config.ts"],
    languageOptions: { globals: globals.node },
  },
);
