// Three-way merge of one stored key: `base` is what this window last read or
// wrote, `local` its current value, `remote` what another window wrote since.
// What this window changed wins; everything else takes the other window's
// value, so neither window drops the other's additions.

type Json = unknown;

function isPlainObject(v: Json): v is Record<string, Json> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function same(a: Json, b: Json): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

function hasIds(list: Json[]): list is { id: string }[] {
  return list.every((e) => isPlainObject(e) && typeof e.id === 'string');
}

function mergeById(base: { id: string }[], local: { id: string }[], remote: { id: string }[]) {
  const baseById = new Map(base.map((e) => [e.id, e]));
  const localById = new Map(local.map((e) => [e.id, e]));
  const out: { id: string }[] = [];
  for (const r of remote) {
    const l = localById.get(r.id);
    const b = baseById.get(r.id);
    if (!l) {
      // Removed here (it was known before), or added over there.
      if (!b) out.push(r);
      continue;
    }
    out.push(b && same(l, b) ? r : l);
  }
  const inOut = new Set(out.map((e) => e.id));
  for (const l of local) {
    if (!inOut.has(l.id) && !baseById.has(l.id)) out.push(l);
  }
  return out;
}

export function merge3(base: Json, local: Json, remote: Json): Json {
  if (same(local, base)) return remote;
  if (same(remote, base)) return local;
  if (isPlainObject(local) && isPlainObject(remote)) {
    const b = isPlainObject(base) ? base : {};
    const out: Record<string, Json> = {};
    const keys = new Set([...Object.keys(remote), ...Object.keys(local)]);
    for (const k of keys) {
      const inLocal = k in local;
      const inBase = k in b;
      if (!inLocal && inBase && same(remote[k], b[k])) continue; // removed here
      if (!inLocal && !(k in remote)) continue;
      const v = merge3(b[k], inLocal ? local[k] : undefined, k in remote ? remote[k] : undefined);
      if (v !== undefined) out[k] = v;
    }
    return out;
  }
  if (Array.isArray(local) && Array.isArray(remote) && hasIds(local) && hasIds(remote)) {
    const b = Array.isArray(base) && hasIds(base) ? base : [];
    return mergeById(b, local, remote);
  }
  return local;
}
