// Writes a new database file exactly as the page leaves it after opening: its migrations,
// then the change-log setup (tables, triggers, bootstrap) for the given device. The native
// sync tests start every simulated computer from this file, so they run on the real schema
// and the real triggers rather than on a copy of them.
//
//   vite-node tests/support/page-schema.ts <out.db> <device>

import { writeFileSync } from 'node:fs';

import { setupChangeLog } from '../../ui/shared/db/changelog';
import { runMigrations } from '../../ui/shared/db/migrations';
import { sqlJsSource } from '../../ui/test/sqljs-for-tests';

const [out, device] = process.argv.slice(2).filter((a) => a !== '--');
if (!out || !device) {
  console.error('uso: page-schema.ts <arquivo.db> <dispositivo>');
  process.exit(2);
}
const db = await sqlJsSource();
await runMigrations(db);
await setupChangeLog(db, device);
writeFileSync(out, db.database.export());
