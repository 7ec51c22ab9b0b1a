// The data layer in the real app: the SQL service, the migrations and the change log on
// the system's SQLite, and the start-up screen when the database cannot be opened.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { ROOT, startApp, startDesktop } from './harness.mjs';

const SHOTS = join(ROOT, 'build/e2e-shots');

describe('the database in the app', () => {
  let desktop;
  let app;
  const select = async (sql, params = []) =>
    (await app.invoke('db_select', { sql, params })).flatMap(({ columns, rows }) =>
      rows.map((values) => Object.fromEntries(columns.map((c, i) => [c, values[i]]))),
    );
  const execute = (sql, params = []) => app.invoke('db_execute', { sql, params });
  const clockCols = async (tbl, id) =>
    (await select('SELECT col FROM sync_clock WHERE tbl = $1 AND id = $2 ORDER BY col', [tbl, id])).map((r) => r.col);

  before(async () => {
    desktop = await startDesktop();
    app = await startApp({ desktop });
    const main = await app.page('main');
    await main.waitForSelector('.brand-name', { timeout: 20000 });
  });
  after(async () => {
    await app?.stop();
    await desktop?.stop();
  });

  it('creates nuvra.db at version 12 with the seeds, the change log and its triggers', async () => {
    assert.ok(existsSync(join(app.dataDir, 'nuvra.db')));
    assert.deepEqual(await select('PRAGMA user_version'), [{ user_version: 12 }]);
    assert.deepEqual(await select('PRAGMA journal_mode'), [{ journal_mode: 'wal' }]);
    assert.deepEqual(await select('PRAGMA foreign_keys'), [{ foreign_keys: 1 }]);
    const counts = await select(
      `SELECT (SELECT count(*) FROM statuses) AS s, (SELECT count(*) FROM task_types) AS t,
              (SELECT count(*) FROM programs) AS p, (SELECT count(*) FROM clients) AS c,
              (SELECT count(*) FROM tags) AS g,
              (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'sync%') AS triggers`,
    );
    assert.deepEqual(counts, [{ s: 5, t: 5, p: 8, c: 3, g: 2, triggers: 80 }]);

    const device = readFileSync(join(app.dataDir, 'dispositivo.txt'), 'utf8');
    assert.match(device, /^[0-9a-f]{16}$/);
    assert.deepEqual(await select("SELECT value FROM sync_meta WHERE key = 'device'"), [{ value: device }]);
    assert.equal(await app.invoke('sync_device_id'), device);
    assert.equal(typeof (await app.invoke('sync_computer_name')), 'string');
  });

  it('keeps the data away from the island', async () => {
    assert.deepEqual(await app.call('db_select', { sql: 'SELECT 1' }, 'island'), {
      ok: false,
      error: 'O comando db_select não está disponível nesta janela.',
    });
  });

  it('records changes through the triggers on the system SQLite', async () => {
    await execute(
      "INSERT INTO tasks (id, title, status_id, created_at, updated_at) VALUES ('e2e-t', 'Capa', 'st-todo', 1, 1)",
    );
    await execute("UPDATE tasks SET title = 'Capa nova' WHERE id = 'e2e-t'");
    await execute("UPDATE tasks SET title = 'Capa nova' WHERE id = 'e2e-t'");
    assert.deepEqual(await clockCols('tasks', 'e2e-t'), ['*', 'title']);

    // A foreign key holds here (not in the browser test mode).
    assert.deepEqual(
      await app.call('db_execute', {
        sql: "INSERT INTO tasks (id, title, status_id, created_at, updated_at) VALUES ('x', 'x', 'st-nada', 1, 1)",
      }),
      { ok: false, error: 'FOREIGN KEY constraint failed' },
    );

    await execute("DELETE FROM tasks WHERE id = 'e2e-t'");
    assert.deepEqual(await clockCols('tasks', 'e2e-t'), ['*', '~del']);

    const upsert =
      'INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value';
    for (const v of ['1', '2', '3']) {
      await execute(upsert, ['timer.idleMinutes', v]);
      await execute(upsert, ['island.pos', v]);
    }
    assert.deepEqual(await clockCols('settings', 'timer.idleMinutes'), ['*', 'value']);
    assert.deepEqual(await clockCols('settings', 'island.pos'), []);

    await execute(
      "INSERT INTO sync_files (rel, size, drive_id, created_at) VALUES ('a/1', 1, 'D1', 1), ('b/1', 1, 'D1', 1)",
    );
    await execute("DELETE FROM sync_files WHERE rel = 'a/1'");
    assert.deepEqual(await select('SELECT drive_id FROM sync_trash'), []);
    await execute("DELETE FROM sync_files WHERE rel = 'b/1'");
    assert.deepEqual(await select('SELECT drive_id FROM sync_trash'), [{ drive_id: 'D1' }]);
  });

  it('answers rows with their SQLite types through the bridge', async () => {
    const rows = await select('SELECT $1 AS i, $2 AS r, $3 AS t, $4 AS n, $5 AS b', [
      1734230400123,
      0.25,
      'ação',
      null,
      true,
    ]);
    assert.deepEqual(rows, [{ i: 1734230400123, r: 0.25, t: 'ação', n: null, b: 1 }]);

    // Megabytes of rows, quotes and line breaks in the text, cross the channel intact.
    const big = await select(
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)
       SELECT i, 'linha "' || i || '" ação\n' AS t, i * 0.5 AS r FROM n`,
    );
    assert.equal(big.length, 40000);
    assert.deepEqual(big[19999], { i: 20000, t: 'linha "20000" ação\n', r: 10000 });
    assert.ok(JSON.stringify(big).length > 1024 * 1024);
  });

  it('keeps its database when the page asks for another file or one that is not a database', async () => {
    const noise = randomBytes(8192);
    writeFileSync(join(app.dataDir, 'lixo.db'), noise);
    const refused = { ok: false, error: 'O banco de dados “nuvra.db” já está aberto; feche-o antes de abrir outro.' };
    assert.deepEqual(await app.call('db_load', { connection: 'sqlite:lixo.db' }), refused);
    assert.deepEqual(await app.call('db_load', { connection: 'sqlite:outro.db' }), refused);
    assert.equal(await app.invoke('db_load', { connection: 'sqlite:nuvra.db' }), 'sqlite:nuvra.db');
    assert.ok(!existsSync(join(app.dataDir, 'outro.db')));
    assert.ok(readFileSync(join(app.dataDir, 'lixo.db')).equals(noise));

    // The page's own writes still reach nuvra.db.
    const main = await app.page('main');
    const id = await main.evaluate(async () => {
      const id = window.nuvraStore.getState().createTask({ title: 'Depois do db_load' });
      await window.nuvraTimer.data.whenWritesDone();
      return id;
    });
    assert.deepEqual(await select('SELECT title FROM tasks WHERE id = $1', [id]), [{ title: 'Depois do db_load' }]);
  });

  it("keeps the page's SQL inside its database and no transaction open after a call", async () => {
    const elsewhere = mkdtempSync(join(tmpdir(), 'nuvra-fora-'));
    try {
      for (const [sql, error] of [
        [`ATTACH DATABASE '${elsewhere}/c.db' AS c`, 'ATTACH não é permitido: o Nuvra usa um só banco de dados.'],
        [
          `VACUUM INTO '${elsewhere}/copia.db'`,
          'VACUUM INTO só grava no arquivo que a cópia de segurança acabou de preparar.',
        ],
        ['PRAGMA writable_schema = ON', 'PRAGMA writable_schema não é permitido.'],
        [
          "BEGIN; INSERT INTO settings (key, value) VALUES ('e2e.aberta', '1')",
          'A transação aberta por este comando não foi concluída e foi desfeita.',
        ],
      ])
        assert.deepEqual(await app.call('db_execute', { sql }), { ok: false, error }, sql);
      assert.deepEqual(readdirSync(elsewhere), []);
      await execute("INSERT INTO settings (key, value) VALUES ('e2e.depois', '1')");
      assert.deepEqual(await select("SELECT key FROM settings WHERE key LIKE 'e2e.%'"), [{ key: 'e2e.depois' }]);
    } finally {
      rmSync(elsewhere, { recursive: true, force: true });
    }
  });

  it('stores a lone surrogate as the replacement character', async () => {
    await execute('INSERT INTO settings (key, value) VALUES ($1, $2)', ['e2e.titulo', '"Vídeo \ud83c"']);
    assert.deepEqual(await select("SELECT value FROM settings WHERE key = 'e2e.titulo'"), [
      { value: '"Vídeo \ufffd"' },
    ]);
  });
});

describe('a burst of writes', () => {
  it('writes 8,000 new tasks, every row in order, and keeps them through a kill right after', async () => {
    const desktop = await startDesktop();
    const app = await startApp({ desktop });
    let again = null;
    try {
      const main = await app.page('main');
      await main.waitForSelector('.brand-name', { timeout: 20000 });
      const ids = await main.evaluate(async () => {
        const store = window.nuvraStore.getState();
        const ids = [];
        for (let i = 0; i < 8000; i++) ids.push(store.createTask({ title: `Rajada ${String(i).padStart(4, '0')}` }));
        await window.nuvraTimer.data.whenWritesDone();
        return ids;
      });
      process.kill(app.proc.pid, 'SIGKILL');
      await new Promise((res) =>
        app.proc.exitCode !== null || app.proc.signalCode ? res() : app.proc.once('exit', res),
      );

      again = await startApp({ desktop, env: { NUVRA_DATA_DIR: app.dataDir } });
      const page = await again.page('main');
      await page.waitForSelector('.brand-name', { timeout: 60000 });
      const rows = (
        await again.invoke('db_select', {
          sql: "SELECT id, title FROM tasks WHERE title LIKE 'Rajada %' ORDER BY rowid",
        })
      ).flatMap(({ rows }) => rows);
      assert.equal(rows.length, 8000);
      assert.deepEqual(
        rows.map(([id]) => id),
        ids,
      );
      rows.forEach(([, title], i) => assert.equal(title, `Rajada ${String(i).padStart(4, '0')}`));
      const [[changes]] = (
        await again.invoke('db_select', {
          sql: "SELECT count(*) FROM status_changes WHERE task_id IN (SELECT id FROM tasks WHERE title LIKE 'Rajada %')",
        })
      ).flatMap(({ rows }) => rows);
      assert.equal(changes, 8000);
      const integrity = (await again.invoke('db_select', { sql: 'PRAGMA integrity_check' })).flatMap(
        ({ rows }) => rows,
      );
      assert.deepEqual(integrity, [['ok']]);
    } finally {
      await again?.stop();
      await app.stop();
      await desktop.stop();
    }
  });
});

describe('a database that cannot be opened', () => {
  it('shows the failure screen and leaves the file byte for byte as it was', async () => {
    const noise = randomBytes(64 * 1024);
    const app = await startApp({ prepareData: (dir) => writeFileSync(join(dir, 'nuvra.db'), noise) });
    try {
      const main = await app.page('main');
      await main.waitForSelector('.open-failure', { timeout: 20000 });
      const texts = await main.$$eval('.open-failure h1, .open-failure p, .open-failure pre', (els) =>
        els.map((e) => e.textContent),
      );
      assert.deepEqual(texts, [
        'Não foi possível abrir o banco de dados',
        'Seus dados não foram alterados. Feche e abra o Nuvra de novo; se continuar, me mande a mensagem abaixo.',
        'file is not a database',
      ]);
      assert.equal(await main.$('.frame'), null, 'nothing else starts');
      mkdirSync(SHOTS, { recursive: true });
      await app.screenshot('main', join(SHOTS, 'falha-ao-abrir-banco.png'));

      assert.ok(readFileSync(join(app.dataDir, 'nuvra.db')).equals(noise), 'the file is untouched');
      assert.deepEqual(
        readdirSync(app.dataDir).filter((f) => f.startsWith('nuvra.db')),
        ['nuvra.db'],
        'no journal files beside it',
      );
    } finally {
      await app.stop();
    }
  });
});
