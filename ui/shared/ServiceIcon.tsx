// Small marks for the services a link can belong to: a coloured tile with a white glyph,
// drawn on a 16-unit grid so they stay crisp at chip size and need no image files.
import type { ReactNode } from 'react';

import type { ServiceId } from './link-services';

const line = {
  fill: 'none',
  stroke: '#fff',
  strokeWidth: 1.5,
  strokeLinecap: 'round',
  strokeLinejoin: 'round',
} as const;

function tile(color: string, glyph: ReactNode, round = false): ReactNode {
  return (
    <>
      {round ? <circle cx="8" cy="8" r="8" fill={color} /> : <rect width="16" height="16" rx="3.5" fill={color} />}
      {glyph}
    </>
  );
}

const ICONS: Record<ServiceId, ReactNode> = {
  gdocs: tile('#4285f4', <path {...line} d="M4.5 5h7M4.5 8h7M4.5 11h4.5" />),
  gsheets: tile('#0f9d58', <path {...line} strokeWidth={1.2} d="M4 4.5h8v7H4zM4 8h8M7.5 4.5v7" strokeLinecap="butt" />),
  gslides: tile('#f4b400', <rect {...line} x="3.5" y="5" width="9" height="6" rx="1" />),
  gforms: tile(
    '#7248b9',
    <>
      <path {...line} d="M7 5.5h4.5M7 8h4.5M7 10.5h4.5" />
      <path fill="#fff" d="M4 4.7h1.6v1.6H4zM4 7.2h1.6v1.6H4zM4 9.7h1.6v1.6H4z" />
    </>,
  ),
  gdrive: (
    <>
      <rect width="16" height="16" rx="3.5" fill="#f1f3f4" />
      <path fill="#0f9d58" d="M6.2 2.8h3.6L5.3 10.6 3.5 7.5z" />
      <path fill="#f4b400" d="M9.8 2.8l4.5 7.8h-3.6L6.2 2.8z" />
      <path fill="#4285f4" d="M14.3 10.6l-1.8 3.1H3.5l1.8-3.1z" />
    </>
  ),
  gmeet: tile(
    '#00897b',
    <path
      fill="#fff"
      d="M3 5.5a1 1 0 0 1 1-1h5a1 1 0 0 1 1 1v5a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1zM10.5 7.3 13 5.5v5l-2.5-1.8z"
    />,
  ),
  gmail: tile('#ea4335', <path {...line} d="M3.5 11.5v-7L8 8.2l4.5-3.7v7" />),
  canva: tile('#00c4cc', <path {...line} strokeWidth={1.8} d="M11.2 5.6A3.6 3.6 0 1 0 11.2 10.4" />, true),
  figma: (
    <>
      <rect width="16" height="16" rx="3.5" fill="#1e1e1e" />
      <path fill="#f24e1e" d="M6.2 2.5h1.8v3.3H6.2a1.65 1.65 0 0 1 0-3.3z" />
      <path fill="#ff7262" d="M8 2.5h1.8a1.65 1.65 0 0 1 0 3.3H8z" />
      <path fill="#a259ff" d="M6.2 5.8h1.8v3.3H6.2a1.65 1.65 0 0 1 0-3.3z" />
      <circle fill="#1abcfe" cx="9.8" cy="7.45" r="1.65" />
      <path fill="#0acf83" d="M6.2 9.1h1.8v1.65a1.65 1.65 0 1 1-1.8-1.65z" />
    </>
  ),
  pinterest: tile(
    '#e60023',
    <path
      {...line}
      strokeWidth={1.7}
      d="M6.3 13.5 8 6.5M6.9 9.6c.5.6 1.2.9 2 .9 1.8 0 3-1.4 3-3.2C11.9 5.4 10.3 4 8.1 4 5.8 4 4.2 5.5 4.2 7.4c0 .9.3 1.5.8 1.9"
    />,
    true,
  ),
  youtube: tile('#ff0000', <path fill="#fff" d="M6.3 5.2 11 8l-4.7 2.8z" />),
  notion: (
    <>
      <rect x=".75" y=".75" width="14.5" height="14.5" rx="3" fill="#fff" stroke="#191919" strokeWidth="1.5" />
      <path {...line} stroke="#191919" strokeWidth={1.6} d="M5.2 11.2V4.8l5.6 6.4V4.8" />
    </>
  ),
  github: tile(
    '#24292f',
    <>
      <path {...line} strokeWidth={1.3} d="M5.5 5.8v4.4M5.5 10.2c0-2 5-1.4 5-4.4" />
      <circle {...line} strokeWidth={1.3} cx="5.5" cy="4.6" r="1.2" />
      <circle {...line} strokeWidth={1.3} cx="5.5" cy="11.4" r="1.2" />
      <circle {...line} strokeWidth={1.3} cx="10.5" cy="4.6" r="1.2" />
    </>,
    true,
  ),
  trello: tile('#0079bf', <path fill="#fff" d="M4 4h3.2v8H4zM8.8 4H12v5H8.8z" />),
  dropbox: tile(
    '#0061ff',
    <path
      fill="#fff"
      d="M5.5 3.5 8 5.1 5.5 6.7 3 5.1zM10.5 3.5 13 5.1l-2.5 1.6L8 5.1zM5.5 6.7 8 8.3 5.5 9.9 3 8.3zM10.5 6.7 13 8.3l-2.5 1.6L8 8.3zM8 10.4l2.5-.3L8 12.2l-2.5-2.1z"
    />,
  ),
  wetransfer: tile(
    '#409fff',
    <path {...line} strokeWidth={1.6} d="M2.8 6l1.4 4.2L5.8 6.4 7.4 10.2 8.8 6M9.6 8.3h3.4a1.7 1.7 0 1 0-.5 1.4" />,
  ),
  behance: tile(
    '#1769ff',
    <path
      {...line}
      strokeWidth={1.3}
      d="M3 4.5h2.4a1.6 1.6 0 0 1 0 3.2H3zM3 7.7h2.8a1.7 1.7 0 0 1 0 3.4H3zM3 4.5v6.6M9.3 8.8h3.6a1.8 1.8 0 1 0-.6 1.6M9.8 5h2.6"
    />,
  ),
  instagram: tile(
    '#e1306c',
    <>
      <rect {...line} x="3.5" y="3.5" width="9" height="9" rx="2.6" />
      <circle {...line} cx="8" cy="8" r="2.1" />
      <circle fill="#fff" cx="10.6" cy="5.4" r=".7" />
    </>,
  ),
  x: tile('#000', <path {...line} d="M4.5 4l7 8M11.5 4l-7 8" />),
  linkedin: tile(
    '#0a66c2',
    <>
      <circle fill="#fff" cx="4.9" cy="4.6" r="1.1" />
      <path {...line} strokeWidth={1.7} strokeLinecap="butt" d="M4.9 7v5M8 7v5M8 9.2c0-1.4 3.6-2.4 3.6.2V12" />
    </>,
  ),
  miro: tile(
    '#ffd02f',
    <path {...line} stroke="#050038" strokeWidth={1.6} d="M5.5 3.5 4 12.5M8.5 3.5 7 12.5M11.5 3.5 10 12.5" />,
  ),
  onedrive: tile(
    '#0364b8',
    <path fill="#fff" d="M4.6 11.5a2.1 2.1 0 0 1-.3-4.2 3.4 3.4 0 0 1 6.4-.9 2.6 2.6 0 1 1 .8 5.1z" />,
  ),
  chatgpt: tile(
    '#10a37f',
    <path {...line} strokeWidth={1.3} d="M8 3.2l4.2 2.4v4.8L8 12.8l-4.2-2.4V5.6zM8 3.2v4.8l4.2 2.4M8 8l-4.2 2.4" />,
  ),
  claude: tile('#d97757', <path {...line} strokeWidth={1.6} d="M8 3v10M3 8h10M4.5 4.5l7 7M11.5 4.5l-7 7" />),
  web: (
    <g fill="none" stroke="#6b7280" strokeWidth="1.3">
      <circle cx="8" cy="8" r="6.3" />
      <ellipse cx="8" cy="8" rx="2.7" ry="6.3" />
      <path d="M1.9 6h12.2M1.9 10h12.2" />
    </g>
  ),
};

/** The small mark of a link's service; `web` (any other site) is a globe. */
export function ServiceIcon({ id, size = 16 }: { id: ServiceId; size?: number }) {
  return (
    <svg className="service-icon" width={size} height={size} viewBox="0 0 16 16" aria-hidden="true">
      {ICONS[id] ?? ICONS.web}
    </svg>
  );
}
