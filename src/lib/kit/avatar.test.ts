import { describe, expect, it } from 'vitest';
import { avatarColor, githubLogin, initials } from './avatar';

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
