// The folder name the clone dialog previews; the core derives its own.
export function clonePreviewName(url: string): string {
  const t = url.trim().replace(/\/+$/, '');
  const last = t.split(/[/:]/).pop() ?? '';
  return last.endsWith('.git') ? last.slice(0, -4) : last;
}
