import { describe, expect, it } from 'vitest';
import { avatarColor, avatarUrl, githubLogin, initials, pictureCache } from './avatar';

describe('avatars', () => {
  it.each([
    ['Ada Lovelace', 'AL'],
    ['  grace   brewster hopper ', 'GB'],
    ['cher', 'CH'],
    ['', ''],
    ['x', 'X'],
  ])('initials of %j', (name, want) => {
    expect(initials(name)).toBe(want);
  });
  it('colours by a 31-multiplier hash wrapped to 32 bits', () => {
    expect(avatarColor('')).toBe('hsl(0 42% 46%)');
    expect(avatarColor('a')).toBe('hsl(97 42% 46%)');
    // Long seeds overflow 32 bits; the hue stays in range.
    expect(avatarColor('someone.with.a.long.address@example.com')).toMatch(
      /^hsl\((\d|[1-9]\d|[1-2]\d\d|3[0-5]\d) 42% 46%\)$/,
    );
  });
  it.each([
    [' octo ', 'x@y.z', 'octo'],
    [undefined, '12345+octo-cat@users.noreply.github.com', 'octo-cat'],
    [undefined, 'OctoCat@Users.NoReply.GitHub.com', 'OctoCat'],
    [undefined, 'a+b+c@users.noreply.github.com', null],
    [undefined, 'someone@example.com', null],
    ['  ', '', null],
  ])('github login of %j / %j', (login, email, want) => {
    expect(githubLogin(login, email)).toBe(want);
  });
});

describe('avatar pictures', () => {
  // sha256 of "someone@example.com".
  const hash = '72497f475e4f76d0b28f57c73a084ece576d170874eba3ee2609d9afe4b71aab';
  it.each([
    ['a login', 'x@y.z', 'octo', 'https://avatars.githubusercontent.com/octo?s=44'],
    [
      'a no-reply address',
      '1+octo@users.noreply.github.com',
      undefined,
      'https://avatars.githubusercontent.com/octo?s=44',
    ],
    ['an e-mail', ' Someone@Example.com ', undefined, `https://www.gravatar.com/avatar/${hash}?s=44&d=404`],
    ['nothing', '  ', undefined, null],
  ])('the address for %s', async (_, email, login, want) => {
    expect(await avatarUrl(email, login, 22)).toBe(want);
  });

  it('loads each person once per size, shares the answer and keeps a failure', async () => {
    const loaded: string[] = [];
    const cache = pictureCache(async (url) => {
      loaded.push(url);
      if (url.includes('broken')) throw new Error('404');
      return `picture of ${url}`;
    });
    expect(cache.peek('a@b.c', undefined, 20)).toBeUndefined();
    const [one, two] = await Promise.all([cache.get('a@b.c', undefined, 20), cache.get(' A@B.C', undefined, 20)]);
    expect(one).toBe(two);
    expect(cache.peek('a@b.c', undefined, 20)).toBe(one);
    await cache.get('a@b.c', undefined, 40);
    expect(await cache.get('x@y.z', 'broken', 20)).toBeNull();
    expect(await cache.get('x@y.z', 'broken', 20)).toBeNull();
    expect(cache.peek('x@y.z', 'broken', 20)).toBeNull();
    expect(await cache.get('', undefined, 20)).toBeNull();
    expect(loaded).toHaveLength(3);
  });
});
