// The to-dos' small line icons (the engine may have no emoji font).

const paths = {
  calendar: 'M3 4.5h10v8.5H3zM3 7h10M5.5 3v3M10.5 3v3',
  trash: 'M3 4.5h10M6.5 4.5V3h3v1.5M4.5 4.5l.6 8.5h5.8l.6-8.5',
  check: 'M4.5 8.3l2.3 2.2 4.7-5',
  chevron: 'M6 4l4 4-4 4',
} as const;

export function Icon({ name, size = 15 }: { name: keyof typeof paths; size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" aria-hidden="true">
      <path
        d={paths[name]}
        fill="none"
        stroke="currentColor"
        strokeWidth="1.4"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}
