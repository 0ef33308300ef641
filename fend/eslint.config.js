// Lint for the page's sources: the recommended JavaScript and TypeScript rules and React's rules
// of hooks. Run by `npm test`.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["out/**", "node_modules/**"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      // The build does not run the React Compiler: that a component using a library's hooks would
      // not be compiled by it is no fault here.
      "react-hooks/incompatible-library": "off",
      // Names left out of a rest copy, and arguments a signature needs but a body does not use.
      "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true, argsIgnorePattern: "^_" }],
    },
  },
);
