// The data layer's public surface: open, read, write through the queue, and the change log.

export {
  createDataLayer,
  dataLayer,
  exec,
  failedWriteMessage,
  getDb,
  isDesktop,
  onWriteError,
  query,
  queueWrite,
  runExclusive,
  whenWritesDone,
  type DataLayer,
  type WriteJob,
} from './access';
export { LOCAL_SETTINGS, REPLICATED_TABLES, rowsCreatedElsewhere, setupChangeLog } from './changelog';
export { getComputerName, getDeviceId } from './device';
export { fileRegistry } from './files';
export { MIGRATIONS, SCHEMA_VERSION, runMigrations } from './migrations';
export { bool, num, normalizeParams, type DataSource, type DbKind, type Row, type SqlValue } from './source';
export { newId } from './ids';

import { dataLayer } from './access';
import { fileRegistry } from './files';

/** This document's file registry operations. */
export const { registerFile, forgetFile, forgetFolder, renameFile } = fileRegistry(dataLayer);
