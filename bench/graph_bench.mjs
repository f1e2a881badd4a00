// computeGraph against the raw `git log --format="%H %P"` of the same
// commits. Prints one JSON line per size:
//   node bench/graph_bench.mjs REPO:N[:LABEL] ...
// The layout runs on Commit records built from that log (the parse is not
// timed); the raw side is the git run alone, started as the core starts it.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const top = dirname(dirname(fileURLToPath(import.meta.url)));
const rounds = Number(process.env.GRAPH_BENCH_ROUNDS ?? 9);

async function loadGraph() {
  const source = readFileSync(join(top, 'src/lib/history/graph.ts'), 'utf8');
  const js = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } }).outputText;
  const dir = mkdtempSync(join(tmpdir(), 'bw-graph-'));
  const file = join(dir, 'graph.mjs');
  writeFileSync(file, js);
  const mod = await import(file);
  rmSync(dir, { recursive: true, force: true });
  return mod;
}

function logArgs(n) {
  return ['log', '--all', '--date-order', `--max-count=${n}`, '--format=%H %P', '--'];
}

function commitsOf(text) {
  const out = [];
  for (const line of text.split('\n')) {
    if (!line) continue;
    const [hash, ...parents] = line.split(' ');
    out.push({ hash, short: hash.slice(0, 7), parents, author_name: '', author_email: '', author_time: 0,
      subject: '', body: '', refs: [] });
  }
  return out;
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

const { computeGraph } = await loadGraph();
const env = { ...process.env, GIT_CONFIG_NOSYSTEM: '1', GIT_CONFIG_GLOBAL: '/dev/null', LC_ALL: 'C', GIT_OPTIONAL_LOCKS: '0' };
for (const spec of process.argv.slice(2)) {
  const [repo, count, label] = spec.split(':');
  const n = Number(count);
  const text = execFileSync('git', logArgs(n), { cwd: repo, env, maxBuffer: 1 << 30 }).toString();
  const commits = commitsOf(text);
  const raw = [];
  const ours = [];
  let lanes = 0;
  for (let i = 0; i < rounds + 3; i++) {
    let t = performance.now();
    const r = spawnSync('git', logArgs(n), { cwd: repo, env, maxBuffer: 1 << 30 });
    const rawMs = performance.now() - t;
    if (r.status !== 0) throw new Error(`git log failed in ${repo}`);
    t = performance.now();
    const g = computeGraph(commits);
    const oursMs = performance.now() - t;
    lanes = g.maxCol + 1;
    if (i >= 3) {
      raw.push(rawMs);
      ours.push(oursMs);
    }
  }
  const o = median(ours);
  const w = median(raw);
  console.log(JSON.stringify({ label: label ?? repo, commits: commits.length, lanes, median_ms_ours: +o.toFixed(2),
    median_ms_raw: +w.toFixed(2), ratio: +(o / w).toFixed(3), us_per_commit: +((o * 1000) / commits.length).toFixed(3),
    // The spread of the layout's rounds, per commit: a load spike shows here, not in the median.
    us_per_commit_range: [Math.min(...ours), Math.max(...ours)].map((x) => +((x * 1000) / commits.length).toFixed(3)), rounds }));
}
