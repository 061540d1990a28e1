import type { CSSProperties } from "react";
import {
  AlertTriangle, Check, ChevronDown, ChevronRight, Clock, Copy, Cpu, Download, ExternalLink, Eye, EyeOff,
  Filter, Folder, Gamepad2, Gauge, Globe, HardDrive, Heart, Home, Info, Layers, LayoutGrid, MemoryStick,
  MessageCircle, MonitorCog, Package, Pencil, Play, Plus, RefreshCw, Rocket, Search, Server, Settings, Shield,
  Shirt, Sparkles, Square, Terminal, Trash2, User, UserRound, Users, Wifi, Wrench, X, Coffee, Grid2x2, type LucideIcon,
} from "lucide-react";

const ICONS = {
  home: Home,
  profile: UserRound,
  users: Users,
  server: Server,
  settings: Settings,
  package: Package,
  play: Play,
  stop: Square,
  plus: Plus,
  trash: Trash2,
  edit: Pencil,
  check: Check,
  x: X,
  chevron: ChevronRight,
  download: Download,
  folder: Folder,
  copy: Copy,
  external: ExternalLink,
  refresh: RefreshCw,
  cpu: Cpu,
  memory: MemoryStick,
  drive: HardDrive,
  spark: Sparkles,
  shield: Shield,
  wifi: Wifi,
  clock: Clock,
  search: Search,
  filter: Filter,
  globe: Globe,
  gamepad: Gamepad2,
  terminal: Terminal,
  info: Info,
  warning: AlertTriangle,
  success: Check,
  account: User,
  microsoft: LayoutGrid,
  offline: User,
  java: Coffee,
  wrench: Wrench,
  layers: Layers,
  rocket: Rocket,
  heart: Heart,
  eye: Eye,
  eyeOff: EyeOff,
  more: Settings,
  discord: MessageCircle,
  down: ChevronDown,
  shirt: Shirt,
  gpu: MonitorCog,
  speed: Gauge,
  grid: Grid2x2,
} satisfies Record<string, LucideIcon>;

export type IconName = keyof typeof ICONS;


export function Icon({ name, size = 20, className, style }: { name: IconName; size?: number; className?: string; style?: CSSProperties }) {
  const Glyph = ICONS[name] ?? ICONS.info;
  return <Glyph size={size} strokeWidth={1.65} className={className} style={style} aria-hidden="true" focusable="false" />;
}
