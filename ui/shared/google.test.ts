import { describe, expect, it } from 'vitest';

import { driveQuery } from './google';

describe('driveQuery', () => {
  it.each([
    [null, {}, 'trashed = false'],
    [null, { nuvra: 'root' }, "trashed = false and appProperties has { key='nuvra' and value='root' }"],
    [
      'p1',
      { dev: "it's a\\b", nuvra: 'chunk' },
      "trashed = false and 'p1' in parents and appProperties has { key='dev' and value='it\\'s a\\\\b' } and appProperties has { key='nuvra' and value='chunk' }",
    ],
  ])('parent %s, properties %j', (parent, props, expected) => {
    expect(driveQuery(parent, props)).toBe(expected);
  });
});
