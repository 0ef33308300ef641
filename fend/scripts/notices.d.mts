// Types of the notices generator's helpers, for the tests that use them.
export function upstreamVersion(version: string): string;
export function referencedLicenses(text: string): string[];
// The front end's own lock file and node_modules unless told otherwise.
export function bundledPackages(lockFile?: string, nodeModules?: string): string[];
// The licence a Debian copyright file states for a component of the notices list.
export function copyrightLicense(
  text: string,
  component: { name: string; license?: string; evidence?: RegExp; alsoLicensed?: string[] },
): string;
