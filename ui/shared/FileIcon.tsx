import './file-icon.css';

// A file's mark: a sheet with its extension, coloured by its kind (image, design, video…).

import { extensionOf, fileKind } from './attachments';

export function FileIcon({ name }: { name: string }) {
  const ext = extensionOf(name).slice(0, 4) || 'arq';
  return (
    <span className="file-icon" data-kind={fileKind(name)} aria-hidden="true">
      <span className="file-icon-ext">{ext}</span>
    </span>
  );
}
