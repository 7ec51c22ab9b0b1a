import { describe, expect, it } from 'vitest';

import { expandRows } from './desktop';

describe('rows from the SQL service', () => {
  it('become objects keyed by column name, block after block, values untouched', () => {
    expect(
      expandRows([
        {
          columns: ['id', 'n', 'x'],
          rows: [
            ['a', 1, null],
            ['b', 2.5, 'três'],
          ],
        },
        { columns: ['total'], rows: [[9007199254740991]] },
      ]),
    ).toEqual([{ id: 'a', n: 1, x: null }, { id: 'b', n: 2.5, x: 'três' }, { total: 9007199254740991 }]);
    expect(expandRows([])).toEqual([]);
    // A later part adds to the rows of the earlier ones.
    const rows = expandRows([{ columns: ['id'], rows: [['a']] }]);
    expect(expandRows([{ columns: ['id'], rows: [['b']] }], rows)).toEqual([{ id: 'a' }, { id: 'b' }]);
    // Plain objects, keys in the statement's column order.
    const [row] = expandRows([{ columns: ['z', 'a', 'm'], rows: [[1, 2, 3]] }]) as object[];
    expect(Object.getPrototypeOf(row)).toBe(Object.prototype);
    expect(Object.keys(row!)).toEqual(['z', 'a', 'm']);
    expect(JSON.stringify(row)).toBe('{"z":1,"a":2,"m":3}');
  });
});
