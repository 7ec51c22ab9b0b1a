import { afterEach, describe, expect, it, vi } from 'vitest';

import { storageKey, testComputerName, toSqlJsPlaceholders } from './browser';
import { browserComputerName, browserDeviceId } from './device';
import { MemoryStorage, sqlJsSource } from '../../test/sqljs-for-tests';

afterEach(() => vi.useRealTimers());

describe('browser test mode', () => {
  it.each([
    ['', null, 'nuvra.dev.db', 'Navegador'],
    ['?pc=casa', 'casa', 'nuvra.dev.db.casa', 'PC casa'],
    ['?pc=Note_2-b', 'Note_2-b', 'nuvra.dev.db.Note_2-b', 'PC Note_2-b'],
    ['?pc=', null, 'nuvra.dev.db', 'Navegador'],
    ['?pc=a.b', null, 'nuvra.dev.db', 'Navegador'],
    ['?pc=../x', null, 'nuvra.dev.db', 'Navegador'],
    [`?pc=${'x'.repeat(21)}`, null, 'nuvra.dev.db', 'Navegador'],
  ])('address %j: computer %j, storage key %j', (search, pc, key, name) => {
    expect(testComputerName(search)).toBe(pc);
    expect(storageKey(pc)).toBe(key);
    expect(browserComputerName(pc)).toBe(name);
  });

  it('device id: from the computer name in lower case, else made once and kept', () => {
    const storage = new MemoryStorage();
    expect(browserDeviceId('Casa', storage)).toBe('teste-casa');
    const id = browserDeviceId(null, storage);
    expect(id).toMatch(/^teste-[0-9a-f]{8}$/);
    expect(browserDeviceId(null, storage)).toBe(id);
  });

  it('rewrites $n placeholders to ?n', () => {
    expect(toSqlJsPlaceholders('UPDATE t SET a = $1, b = $12 WHERE c = $1')).toBe(
      'UPDATE t SET a = ?1, b = ?12 WHERE c = ?1',
    );
  });

  it('saves the image 250 ms after the last execute, and a reload reads it back', async () => {
    vi.useFakeTimers();
    const storage = new MemoryStorage();
    const db = await sqlJsSource(storage, 'k');
    await db.execute('CREATE TABLE t (v)');
    vi.advanceTimersByTime(200);
    await db.execute('INSERT INTO t VALUES ($1)', ['olá']);
    vi.advanceTimersByTime(200);
    expect(storage.getItem('k')).toBeNull(); // each execute pushes the save back
    vi.advanceTimersByTime(60);
    expect(storage.getItem('k')).toMatch(/^[A-Za-z0-9+/=]+$/);

    const again = await sqlJsSource(storage, 'k');
    expect(await again.select('SELECT v FROM t')).toEqual([{ v: 'olá' }]);
  });

  it('an unreadable stored image starts an empty database', async () => {
    const storage = new MemoryStorage();
    storage.setItem('k', btoa('isto não é um banco'.replace(/[^\x00-\x7f]/g, '')));
    const db = await sqlJsSource(storage, 'k');
    expect(await db.select('SELECT count(*) AS n FROM sqlite_master')).toEqual([{ n: 0 }]);
    storage.setItem('j', '%%% not base64');
    expect(await (await sqlJsSource(storage, 'j')).select('SELECT 1 AS x')).toEqual([{ x: 1 }]);
  });

  it('runs every statement of a text, binding only the placeholders each one has', async () => {
    const db = await sqlJsSource();
    await db.execute('CREATE TABLE t (v); INSERT INTO t VALUES ($1); INSERT INTO t VALUES (2)', [1]);
    expect(await db.select('SELECT v FROM t WHERE v >= $1 ORDER BY v', [1])).toEqual([{ v: 1 }, { v: 2 }]);
  });
});
