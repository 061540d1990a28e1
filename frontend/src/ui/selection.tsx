import { useEffect, useRef, useState, type ReactNode } from "react";
import { Icon, type IconName } from "./Icon";
import { Badge, classNames } from "./primitives";

export interface SelectionOption {
  value: string;
  title: string;
  description?: string;
  meta?: string;
  icon?: IconName;
  visual?: ReactNode;
  badge?: string;
  badgeTone?: string;
  disabled?: boolean;
}

export function filterOptions(options: SelectionOption[], search: string): SelectionOption[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return options;
  return options.filter((o) => `${o.title} ${o.description ?? ""} ${o.meta ?? ""}`.toLowerCase().includes(needle));
}

function OptionVisual({ option, size }: { option: SelectionOption; size: number }) {
  return <span className="selection-visual">{option.visual ?? <Icon name={option.icon ?? "settings"} size={size} />}</span>;
}

function SearchBox({ value, onChange, placeholder, autoFocus }: { value: string; onChange: (v: string) => void; placeholder: string; autoFocus?: boolean }) {
  return (
    <label className="selection-search">
      <Icon name="search" size={17} />
      <input className="input" value={value} placeholder={placeholder} autoFocus={autoFocus} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

interface SelectionControlProps {
  options: SelectionOption[];
  value: string | null | undefined;
  onChange: (value: string) => void;
  columns?: number;
  searchable?: boolean;
  searchPlaceholder?: string;
  compact?: boolean;
  className?: string;
  emptyText?: string;
}

export function SelectionControl({
  options, value, onChange, columns = 2, searchable = false, searchPlaceholder = "Search options…",
  compact = false, className, emptyText = "No matching options.",
}: SelectionControlProps) {
  const [search, setSearch] = useState("");
  const visible = filterOptions(options, search);
  return (
    <div className={classNames("selection-control", compact && "is-compact", className)}>
      {searchable && options.length > 8 ? <SearchBox value={search} onChange={setSearch} placeholder={searchPlaceholder} /> : null}
      {visible.length === 0 ? (
        <div className="selection-empty">{emptyText}</div>
      ) : (
        <div className={`selection-card-grid selection-cols-${columns}`} role="radiogroup">
          {visible.map((option) => {
            const selected = option.value === value;
            return (
              <button
                key={option.value}
                type="button"
                role="radio"
                aria-checked={selected}
                disabled={option.disabled}
                className={classNames("selection-card", selected && "is-selected")}
                onClick={() => onChange(option.value)}
              >
                <OptionVisual option={option} size={compact ? 19 : 22} />
                <span className="selection-copy">
                  <span className="selection-title">
                    {option.title}
                    {option.badge ? <Badge tone={option.badgeTone ?? "blue"}>{option.badge}</Badge> : null}
                  </span>
                  {option.description ? <span className="selection-description">{option.description}</span> : null}
                  {option.meta ? <span className="selection-meta">{option.meta}</span> : null}
                </span>
                {selected ? <Icon name="check" size={15} className="selection-check" /> : null}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}

interface CompactSelectProps {
  options: SelectionOption[];
  value: string | null | undefined;
  onChange: (value: string) => void;
  placeholder?: string;
  searchable?: boolean;
  searchPlaceholder?: string;
  className?: string;
  disabled?: boolean;
}

export function CompactSelect({
  options, value, onChange, placeholder = "Choose an option", searchable = false,
  searchPlaceholder = "Search options…", className, disabled = false,
}: CompactSelectProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const root = useRef<HTMLDivElement>(null);
  const current = options.find((o) => o.value === value);
  const visible = filterOptions(options, search);

  useEffect(() => {
    if (!open) return undefined;
    const onPointer = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  return (
    <div ref={root} className={classNames("compact-select", open && "is-open", className)}>
      <button type="button" className="compact-select-trigger" aria-expanded={open} disabled={disabled} onClick={() => !disabled && setOpen(!open)}>
        {current ? <OptionVisual option={current} size={19} /> : null}
        <span className="selection-copy">
          <span className="selection-title">{current?.title ?? placeholder}</span>
          {current?.description ? <span className="selection-description">{current.description}</span> : null}
        </span>
        {current?.badge ? <Badge tone={current.badgeTone ?? "blue"}>{current.badge}</Badge> : null}
        <Icon name="down" size={16} />
      </button>
      {open ? (
        <div className="compact-select-list" role="listbox">
          {searchable && options.length > 6 ? <SearchBox value={search} onChange={setSearch} placeholder={searchPlaceholder} autoFocus /> : null}
          {visible.length === 0 ? <div className="selection-empty">No matching options.</div> : null}
          {visible.map((option) => (
            <button
              key={option.value}
              type="button"
              role="option"
              aria-selected={option.value === value}
              disabled={option.disabled}
              className={classNames("compact-select-option", option.value === value && "is-selected")}
              onClick={() => {
                onChange(option.value);
                setOpen(false);
                setSearch("");
              }}
            >
              <OptionVisual option={option} size={18} />
              <span className="selection-copy">
                <span className="selection-title">{option.title}</span>
                {option.description ? <span className="selection-description">{option.description}</span> : null}
              </span>
              {option.value === value ? <Icon name="check" size={14} /> : null}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
