// Initials, colours and picture addresses of avatars.

export function initials(name: string): string {
  const words = name
    .trim()
    .split(/\s+/)
    .filter((w) => w !== '');
  const text = words.length >= 2 ? [...words[0]][0] + [...words[1]][0] : name.trim().slice(0, 2);
  return text.toUpperCase();
}

export function avatarColor(seed: string): string {
  let h = 0;
  for (let i = 0; i < seed.length; i++) h = (Math.imul(h, 31) + seed.charCodeAt(i)) | 0;
  return `hsl(${Math.abs(h) % 360} 42% 46%)`;
}

const NOREPLY = '@users.noreply.github.com';

function isLoginChar(c: number): boolean {
  return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 45;
}

export function githubLogin(login: string | undefined, email: string): string | null {
  const l = login?.trim();
  if (l) return l;
  const lower = email.toLowerCase();
  if (!lower.endsWith(NOREPLY)) return null;
  let local = email.slice(0, email.length - NOREPLY.length);
  const plus = local.indexOf('+');
  if (plus >= 0) {
    const digits = local.slice(0, plus);
    for (let i = 0; i < digits.length; i++) if (digits.charCodeAt(i) < 48 || digits.charCodeAt(i) > 57) return null;
    local = local.slice(plus + 1);
  }
  if (local === '') return null;
  for (let i = 0; i < local.length; i++) if (!isLoginChar(local.charCodeAt(i))) return null;
  return local;
}

export function githubAvatarUrl(login: string, size: number): string {
  return `https://avatars.githubusercontent.com/${encodeURIComponent(login)}?s=${size * 2}`;
}

export async function gravatarUrl(email: string, size: number): Promise<string | null> {
  const address = email.trim().toLowerCase();
  if (address === '') return null;
  const data = new TextEncoder().encode(address);
  const digest = await crypto.subtle.digest('SHA-256', data);
  const hex = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `https://www.gravatar.com/avatar/${hex}?s=${size * 2}&d=404`;
}

/** The one rule for a person's picture: GitHub's for a login (given, or read from a
 * no-reply address), else Gravatar's for the e-mail; null with neither. */
export async function avatarUrl(email: string, login: string | undefined, size: number): Promise<string | null> {
  const user = githubLogin(login, email);
  if (user) return githubAvatarUrl(user, size);
  return gravatarUrl(email, size);
}

export interface PictureCache<P> {
  /** The loaded picture, null when there is none or it failed, undefined before anyone asked. */
  peek(email: string, login: string | undefined, size: number): P | null | undefined;
  /** Asks the network once per person and size; later calls share that answer. */
  get(email: string, login: string | undefined, size: number): Promise<P | null>;
}

export function pictureCache<P>(
  load: (url: string) => Promise<P>,
  address: typeof avatarUrl = avatarUrl,
): PictureCache<P> {
  const done = new Map<string, P | null>();
  const asked = new Map<string, Promise<P | null>>();
  const keyOf = (email: string, login: string | undefined, size: number) =>
    `${size}\n${githubLogin(login, email) ?? ''}\n${email.trim().toLowerCase()}`;
  return {
    peek: (email, login, size) => done.get(keyOf(email, login, size)),
    get(email, login, size) {
      const key = keyOf(email, login, size);
      let p = asked.get(key);
      if (!p) {
        p = address(email, login, size)
          .then((url) => (url ? load(url) : null))
          .catch(() => null)
          .then((pic) => {
            done.set(key, pic);
            return pic;
          });
        asked.set(key, p);
      }
      return p;
    },
  };
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(`no picture at ${url}`));
    img.src = url;
  });
}

/** Every avatar's pictures, loaded once for the window. */
export const pictures = pictureCache(loadImage);
