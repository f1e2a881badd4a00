// Real git for the page's node tests, isolated from the developer's own
// configuration, with a fixed identity and dates.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

export function readTestData(name) {
  return readFileSync(join(here, name), 'utf8');
}

export function gitSandbox() {
  const root = mkdtempSync(join(tmpdir(), 'brimwater-page-git-'));
  const env = {
    ...process.env,
    HOME: root,
    GIT_CONFIG_GLOBAL: '/dev/null',
    GIT_CONFIG_NOSYSTEM: '1',
    GIT_AUTHOR_NAME: 'Test',
    GIT_AUTHOR_EMAIL: 'test@example.com',
    GIT_COMMITTER_NAME: 'Test',
    GIT_COMMITTER_EMAIL: 'test@example.com',
    GIT_AUTHOR_DATE: '2020-01-01T00:00:00Z',
    GIT_COMMITTER_DATE: '2020-01-01T00:00:00Z',
    LC_ALL: 'C',
  };
  let n = 0;
  return {
    root,
    repo() {
      const dir = join(root, `r${n++}`);
      mkdirSync(dir);
      const git = (...args) => execFileSync('git', args, { cwd: dir, env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
      git('init', '-q');
      return {
        dir,
        git,
        /** false when git exits non-zero */
        tryGit: (...args) => {
          try {
            git(...args);
            return true;
          } catch {
            return false;
          }
        },
        write: (rel, text) => writeFileSync(join(dir, rel), text),
        read: (rel) => readFileSync(join(dir, rel), 'utf8'),
        /** A file outside the work tree holding `text`, as the core's temporary patch file. */
        temp: (text) => {
          const p = join(root, `t${n++}`);
          writeFileSync(p, text);
          return p;
        },
      };
    },
    cleanup() {
      rmSync(root, { recursive: true, force: true });
    },
  };
}
