// The proportional set size of a program's web processes, read from /proc.
import { readFileSync, readdirSync } from 'node:fs';

// The PSS of each WebKit web process below `rootPid` (children, grandchildren, ...), in KiB, by
// process id. Processes that end while they are read are passed over.
export function webProcessesPssKiB(rootPid) {
  const children = new Map();
  for (const name of readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch { /* gone meanwhile */ }
  }
  const sizes = new Map();
  const visit = (pid) => {
    for (const child of children.get(pid) ?? []) {
      try {
        if (readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('WebKitWebProcess')) {
          sizes.set(child, Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${child}/smaps_rollup`, 'utf8'))[1]));
        }
      } catch { /* gone meanwhile */ }
      visit(child);
    }
  };
  visit(rootPid);
  return sizes;
}
