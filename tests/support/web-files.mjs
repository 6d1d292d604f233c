// The configured page files (deployment values filled in) that tests load.
// They come from $TESSORA_WEB_DIR (default <repo>/build/web), where the build writes them. When a
// file is not there (the build has not configured it), it is configured here from the source with
// the deployment defaults, the same way the build does it.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoDir = fileURLToPath(new URL('../../', import.meta.url));
export const webDir = process.env.TESSORA_WEB_DIR || join(repoDir, 'build', 'web');

let defaults = null;

export function deploymentDefaults() {
  if (defaults) return defaults;
  const cmake = readFileSync(join(repoDir, 'cmake', 'TessoraDeployment.cmake'), 'utf8');
  const values = {};
  for (const m of cmake.matchAll(/set\((TESSORA_[A-Z_]+)\s+"([^"$]*)"/g)) values[m[1]] = m[2];
  const project = readFileSync(join(repoDir, 'CMakeLists.txt'), 'utf8');
  values.TESSORA_VERSION = /project\([^)]*VERSION\s+([0-9.]+)/.exec(project)[1];
  values.TESSORA_LOCAL_ORIGIN = `${values.TESSORA_LOCAL_SCHEME}://${values.TESSORA_LOCAL_HOST}`;
  // The core page API's modules, joined as the build joins them into core.js.
  const coreDir = join(repoDir, 'platform', 'pageapi', 'core');
  values.TESSORA_CORE_PAGE_API_MODULES = readFileSync(join(coreDir, 'parts.txt'), 'utf8')
    .split('\n').filter(Boolean)
    .map((part) => `\n// ---- core/${part}\n${readFileSync(join(coreDir, part), 'utf8')}`).join('');
  defaults = values;
  return values;
}

export function configure(text, overrides = {}) {
  const values = { ...deploymentDefaults(), ...overrides };
  return text.replace(/@(TESSORA_[A-Z_]+)@/g, (whole, name) => (name in values ? values[name] : whole));
}

// relPath is relative to the repository, e.g. 'src/main.js'.
export function webFile(relPath) {
  const built = join(webDir, relPath);
  if (existsSync(built)) return readFileSync(built, 'utf8');
  return configure(readFileSync(join(repoDir, relPath), 'utf8'));
}
