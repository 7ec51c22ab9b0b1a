// This document's attachments folder: the folder's operations over the document's bridge,
// with the document's file registry kept in step.

import { createAttachments, downloadBlob } from './attachments';
import { invoke, isDesktop } from './bridge';
import { forgetFile, forgetFolder, registerFile, renameFile } from './db';

export const attachments = createAttachments({
  invoke: (name, args) => invoke(name, ...([args] as never)),
  isDesktop,
  handOver: downloadBlob,
  registerFile,
  forgetFile,
  forgetFolder,
  renameFile,
});

export const {
  attachmentsBase,
  absolutePath,
  ensureLocalFile,
  requireLocal,
  fileUrl,
  attachFromPath,
  attachBytes,
  renameAttachmentFile,
  removeAttachmentFile,
  removeAttachmentFolder,
  openAttachment,
  revealAttachment,
  copyAttachmentToClipboard,
} = attachments;
